// What the demo reads from the program's screen, in both languages: the
// prompt a tour answers, the desk it picks from a desk list, the screen of
// instructions that lets it pick the next command, and what the bench
// connects for a connect prompt.
#include <gtest/gtest.h>

#include <string>

#include "demo_prompts.h"

namespace {

// Hands fixed screen texts to four readers and compares what each makes of them. The readers get
// nothing but the text, so a row is a complete case and needs no running program. This instruction
// screen serves three tests: it has to read as no prompt and no bench call, although it speaks of
// connecting a cable and of the Receiver, and on its own it means that no command runs.
const char kInstructions[] =
    "Process:\n1. Connect USB cable from PC to ZANTIKO & switch on\n"
    "  Select File/Update Receiver\n---------------------------------\n\n\n";

TEST(DemoPrompts, ThePromptInTheLastLines) {
  // Position and wording both count. An ENTER prompt with "Programming Flash..." below it is over,
  // while a desk list stays open below its "in use" lines, and a live test below its readings. "to
  // continue" and "to exit" tell kEnter from kLiveTest. The bytes \xA3 and \xA8 are the accented u
  // and the opening question mark of the DOS code pages; the literal is split after \xA8 because
  // the e of "en" would be read as another hex digit.
  const struct {
    const char* text;
    Prompt prompt;
  } cases[] = {
      {"Connecting to ZANTIKO...\nPush [ENTER] on PC-Keyboard to continue\n\n\n", Prompt::kEnter},
      {"Conectando a ZANTIKO...\nPusar [ENTER] en el teclado PC para continuar\n", Prompt::kEnter},
      {"Remote update? [ENTER] yes, [->] no\n", Prompt::kEnter},
      // An ENTER prompt answered already, with the command's lines below it.
      {"Push [ENTER] on PC-Keyboard to continue\nProgramming Flash...\n", Prompt::kNone},
      {"2 ZANTIKO desks are connected:\n  1  A\n  2  B\nPress the number of the desk to use, or "
       "the right arrow to cancel.\n",
       Prompt::kDeskList},
      {"Hay 2 mesas ZANTIKO conectadas:\n  1  A\n  2  B\nPulse el n\xA3mero de la mesa que desea "
       "usar, o la flecha derecha para cancelar.\n",
       Prompt::kDeskList},
      {"Press the number of the desk to use, or the right arrow to cancel.\n  1  A  in use by "
       "another program?\n",
       Prompt::kDeskList},
      {"Pulse el n\xA3mero de la mesa que desea usar\n  1  A  \xA8"
       "en uso por otro programa?\n",
       Prompt::kDeskList},
      {"Switch on Remote & press [1]-[9] or [A]-[C] (RemoteID number 1-12) on PC\n keyboard to "
       "continue\n",
       Prompt::kRemoteId},
      {"Encender Remote y pulsar [1]-[9] o [A]-[C] (numero RemoteID 1-12) en el\n teclado PC "
       "para continuar\n",
       Prompt::kRemoteId},
      {"Insert USB-Stick & select the drive letter\n  [D]  USB-Stick on unit D:\n  ..\n  [Z]  "
       "USB-Stick on unit Z:\n  [->] no USB-Stick\n",
       Prompt::kDriveLetter},
      {"Conectar llavero-USB Y teclear su letra de unidad\n  [->] no llavero-USB\n",
       Prompt::kDriveLetter},
      {"Operate on Remote\nPush [ENTER] on PC-Keyboard to exit\nidTX: 3  Fn: s1  St: 1\n",
       Prompt::kLiveTest},
      {"Operar en Remote\nPusar [ENTER] en el teclado PC para terminar\n", Prompt::kLiveTest},
      {kInstructions, Prompt::kNone},
      {"Programing address 00001000...\n", Prompt::kNone},
      {"", Prompt::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadPrompt(c.text), c.prompt) << c.text;
}

TEST(DemoPrompts, TheFirstDeskNotInUse) {
  const struct {
    const char* text;
    // The key to press as a character, '1' and not 1; 0 means that there is none to press.
    char key;
  } cases[] = {
      {"2 ZANTIKO desks are connected:\n  1  A\n  2  B\nPress the number\n", '1'},
      {"2 ZANTIKO desks are connected:\n  1  A\n  2  B\nPress the number\n  1  A  in use by "
       "another program?\n",
       '2'},
      {"3 ZANTIKO desks are connected:\n  1  A\n  2  B\n  3  C\nPress\n  2  B  in use by another "
       "program?\n  1  A  in use by another program?\n",
       '3'},
      {"Hay 2 mesas ZANTIKO conectadas:\n  1  A\n  2  B\nPulse\n  1  A  \xA8"
       "en uso por otro programa?\n",
       '2'},
      // Every desk in use: nothing to pick (the tour cannot answer).
      {"2 ZANTIKO desks are connected:\n  1  A\n  2  B\nPress\n  1  A  in use by another "
       "program?\n  2  B  in use by another program?\n",
       0},
      // Only the last list counts: an earlier command's list had desk 1 in use.
      {"2 ZANTIKO desks are connected:\n  1  A\n  2  B\n  1  A  in use by another program?\n"
       "2 ZANTIKO desks are connected:\n  1  A\n  2  B\nPress\n",
       '1'},
      {"no list here\n", 0},
  };
  // An "in use" line repeats the desk's number below the list, in any order: with 2 and then 1
  // reported out of three desks, '3' is left.
  for (const auto& c : cases) EXPECT_EQ(FirstDeskNotInUse(c.text), c.key) << c.text;
}

TEST(DemoPrompts, InstructionsAloneMeanNoCommandRuns) {
  EXPECT_TRUE(ShowsInstructions(kInstructions));
  // The Spanish heading with the dashed line is enough; the steps between them do not matter.
  EXPECT_TRUE(ShowsInstructions("Proceso:\n1. Conectar\n---------------------------------\n"));
  // The desk list of a command printed below the instructions.
  EXPECT_FALSE(ShowsInstructions(std::string(kInstructions) +
                                 "Connecting to ZANTIKO...\nPress the number of the desk\n"));
  // A dashed line at the end is not enough by itself: under a command's output it does not mean
  // that the next command can be picked.
  EXPECT_FALSE(
      ShowsInstructions("Programing address 00001000...\n---------------------------------\n"));
}

TEST(DemoPrompts, WhatTheBenchConnects) {
  // Both Vexpod calls mention switching it on at the same port. "Disconnect" and the jumper make
  // the difference between boot mode and a running Vexpod, and the boot-mode texts are recognised
  // without an ENTER prompt below them.
  const struct {
    const char* text;
    BenchCall call;
  } cases[] = {
      {"Connect Remote to KX-LINK port on ZANTIKO, switch on Remote,\n wait until Initialization "
       "of Remote is finished\nPush [ENTER] on PC-Keyboard to continue\n",
       BenchCall::kRemote},
      {"Conectar Remote al puerto KX-LINK de ZANTIKO, encender Remote,\n esperar\nPusar [ENTER]\n",
       BenchCall::kRemote},
      {"Connect Receiver to KX-LINK port on ZANTIKO, switch on Receiver,\n wait\nPush [ENTER]\n",
       BenchCall::kReceiver},
      {"Conectar Receiver al puerto KX-LINK de ZANTIKO\nPusar [ENTER]\n", BenchCall::kReceiver},
      {"Connect Vexpod to KX-LINK port on ZANTIKO, switch on Vexpod,\n wait\nPush [ENTER]\n",
       BenchCall::kVexpodRunning},
      {"Disconnect Vexpod of KX-LINK, put jumper, \n connect to KX-LINK port on ZANTIKO & switch "
       "on Vexpod\nBit-Rate-Adjustment...\n",
       BenchCall::kVexpodBootMode},
      {"Desconectar Vexpod de KX-LINK, poner jumper, \n conectar\n", BenchCall::kVexpodBootMode},
      {kInstructions, BenchCall::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBenchCall(c.text), c.call) << c.text;
}

}  // namespace
