// Every bilingual message of the program in one place.
#include "shell/messages.h"

const char kProductName[] = "ZANTIKO";

// Packs each operator message into one array holding both languages, so a caller passes a single
// name and PickMessage selects the text by g_message_language, 0 for Spanish and 1 for English.
// The literals join at compile time: kMsgEnd has seven Spanish characters, the NUL at offset 7 and
// its English text from offset 8. Neither text may contain a NUL of its own, or the second could
// no longer be found. The header's extern declarations must come first, because a const array at
// namespace scope is otherwise private to its source file.
#define KX_MSG(name, es, en) const char name[] = es "\0" en

// Micros hands this to FatalError, which calls PickMessage itself, so the whole pair is passed and
// not a text already picked. It ends without a line break because it goes to a message box, not
// the terminal.
KX_MSG(kMsgNoCounter, "No hay contador de microsegundos", "No high-resolution counter");
KX_MSG(kMsgWrongHardware, "Hardware no admite ZANTIKO", "Not the correct Hardware for ZANTIKO");
KX_MSG(kMsgPacketCorrupt, "Paquete corrupto", "Packet corrupt");
KX_MSG(kMsgFileCorrupt, "Fichero corrupto", "File corrupt");
// The caller supplies one argument list whatever the language, so both texts of a pair need the
// same conversions in the same order.
KX_MSG(kMsgUpdating, "Actualizando %s...\n", "Updating %s...\n");
KX_MSG(kMsgDeletingFlash, "Borrando la flash...\n", "Deleting Flash...\n");
KX_MSG(kMsgTransferProgrammer, "Transfiriendo el programa de escritura en flash...\n",
       "Transfer of the programming software...\n");
KX_MSG(kMsgProgrammingFlash, "Escribiendo la flash...\n", "Programming Flash...\n");
KX_MSG(kMsgVerifyingFlash, "Verificando la flash...\n", "Verifing Flash...\n");
KX_MSG(kMsgBegin, "Comienzo...\n", "Begin...\n");
KX_MSG(kMsgEnd, "Fin...\n", "End...\n");
KX_MSG(kMsgErasingBlock, "Borrando Bloque %u...\n", "Erasing Block %u...\n");
// Eight hex digits padded with zeros keep the addresses aligned: 0x8000 prints as 00008000.
KX_MSG(kMsgProgrammingAddress, "Escribiendo direccion %08x...\n", "Programing address %08x...\n");
KX_MSG(kMsgVerifyingAddress, "Verificando direccion %08x...\n", "Verifing address %08x...\n");
// HoldCloseDuringProgramming appends this to the window title, hence the leading separator and no
// line break. Its buffer has 64 bytes beyond the 256 of the saved title, so a suffix of up to 64
// characters fits uncut; the Spanish one has 37.
KX_MSG(kMsgClosesAfterProgramming, " - se cierra al terminar de programar",
       " - closes after programming");
KX_MSG(kMsgUpdated, "%s Actualizado\n", "%s Updated\n");
KX_MSG(kMsgConnecting, "Conectando a %s...\n", "Connecting to %s...\n");
// The second line break leaves a blank line after the disconnection.
KX_MSG(kMsgDisconnecting, "Desconectando...\n\n", "Disconnecting...\n\n");
// The @ is an ordinary character standing for both the -o and -a endings, since the name put in
// may be of either gender.
KX_MSG(kMsgNotFound, "%s no conectad@\n", "%s not found\n");
// Several desks under the identity searched: the list and the choice.
KX_MSG(kMsgDesksConnected, "Hay %d mesas %s conectadas:\n", "%d %s desks are connected:\n");
// \xA3 is the accented u of "número". A hex escape takes every hex digit that follows, and here
// the m ends it.
KX_MSG(kMsgChooseDesk,
       "Pulse el n\xA3mero de la mesa que desea usar, o la flecha derecha para cancelar.\n",
       "Press the number of the desk to use, or the right arrow to cancel.\n");
// The Spanish literal is split after \xA8, the opening question mark, because the e of "en" is a
// hex digit and would be read as part of the escape. The number comes before the name in both
// languages, matching the argument order.
KX_MSG(kMsgDeskInUse,
       "  %d  %s  \xA8"
       "en uso por otro programa?\n",
       "  %d  %s  in use by another program?\n");
// RunCommand prints this after a command and then waits in WaitKey, which first wants Enter
// released, so a key still held from the command does not dismiss it. The text is itself the
// format string, so a literal percent sign would have to be doubled.
KX_MSG(kMsgPushEnterContinue, "Pusar [ENTER] en el teclado PC para continuar\n",
       "Push [ENTER] on PC-Keyboard to continue\n");
KX_MSG(kMsgPushEnterExit, "Pusar [ENTER] en el teclado PC para terminar\n",
       "Push [ENTER] on PC-Keyboard to exit\n");
KX_MSG(kMsgNoKxLinkConnection, "Ningun %s conectado a KX-LINK?\n",
       "No %s connection to KX-LINK?\n");
KX_MSG(kMsgPutBootJumper, "Apagar, poner jumper BOOT, encender, [ENTER] continua...\n",
       "Switch off, put BOOT-Jumper, switch on, [ENTER] continue...\n");
// The line is broken by hand, and the space after the break indents the continuation.
KX_MSG(kMsgRemoveBootJumper,
       "Apagar, quitar jumper BOOT, mantener pulsada la tecla [<-] y encender, \n [ENTER] "
       "continua...\n",
       "Switch off, remove BOOT-Jumper, press & hold [<-] key & switch on, \n [ENTER] to "
       "continue...\n");
KX_MSG(kMsgPeripheralRemoveJumpers,
       "Apagar o desconectar de KX-LINK, quitar jumper(s), \n encender o conectar a KX-LINK\n",
       "Switch off or disconnect of KX-LINK, remove jumper(s), \n switch on or connect to "
       "KX-LINK...\n");
// [->] means the right arrow key, kKeyRight, not typed characters.
KX_MSG(kMsgInsertStick,
       "Conectar llavero-USB Y teclear su letra de unidad\n  [D]  llavero-USB en unidad D:\n  "
       "...\n  [Z]  llavero-USB en unidad Z:\n  [->] no llavero-USB\n",
       "Insert USB-Stick & select the drive letter\n  [D]  USB-Stick on unit D:\n  ..\n  [Z]  "
       "USB-Stick on unit Z:\n  [->] no USB-Stick\n");
KX_MSG(kMsgStickError, "Error en llavero-USB.  Intertarlo de nuevo\n",
       "Error USB-Stick.  Try again\n");
// The same steps and file name appear again in kMsgInstructions, in both languages, so a change
// here is needed there too.
KX_MSG(kMsgStickInstructions,
       "Encender Consola.    Insertar el llavero-USB en Consola \n  Esperar 60 segundos \n  "
       "Apagar  Consola.    Desconectar el llavero-USB en Consola \n  Encender Consola de nuevo, "
       "y comprobar la versi\xA2n del Vinculum \n  No olvidar borrar el fichero FTRFB.FTD del "
       "llavero-USB (en PC) \n",
       "Switch on Console.    Insert USB-Stick to Console \n  Wait 60 seconds \n  Switch off "
       "Console.    Remove USB-Stick of Console \n  Switch on Console & check Vinculum version "
       "\n  Don't forget to delete the update file FTRFB.FTD on USB-Stick (on PC) \n");
KX_MSG(kMsgConnectRemote,
       "Conectar Remote al puerto KX-LINK de %s, encender Remote,\n esperar hasta que finalize "
       "la inicializacion de Remote\n",
       "Connect Remote to KX-LINK port on %s, switch on Remote,\n wait until Initialization of "
       "Remote is finished\n");
// The letters carry the count past nine with a single key press: A is 10, B is 11 and C is 12.
KX_MSG(kMsgSwitchOnRemoteId,
       "Encender Remote y pulsar [1]-[9] o [A]-[C] (numero RemoteID 1-12) en el \n teclado PC "
       "para continuar\n",
       "Switch on Remote & press [1]-[9] or [A]-[C] (RemoteID number 1-12) on PC \n keyboard to "
       "continue\n");
// Only the unit that has the port is filled in; the name Receiver is fixed text, so one argument
// is enough.
KX_MSG(kMsgConnectReceiver,
       "Conectar Receiver al puerto KX-LINK de %s, encender Receiver, esperar \n hasta que "
       "finalize la inicializacion de Receiver (leds RXD y TXD apagados)\n",
       "Connect Receiver to KX-LINK port on %s, switch on Receiver,\n wait until Initialization "
       "of Receiver is finished (RXD & TXD leds off)\n");
KX_MSG(kMsgConnectVexpod,
       "Conectar Vexpod al puerto KX-LINK de %s, encender Vexpod, esperar \n hasta que finalize "
       "la inicializacion de Vexpod (leds RXD y TXD apagados)\n",
       "Connect Vexpod to KX-LINK port on %s, switch on Vexpod,\n wait until Initialization of "
       "Vexpod is finished (RXD & TXD leds off)\n");
KX_MSG(kMsgVexpodJumper,
       "Desconectar Vexpod de KX-LINK, poner jumper, \n conectar al puerto KX-LINK en %s y "
       "encender Vexpod\n",
       "Disconnect Vexpod of KX-LINK, put jumper, \n connect to KX-LINK port on %s & switch on "
       "Vexpod\n");
KX_MSG(kMsgOperateOn, "Operar en %s\n", "Operate on %s\n");
// The name follows the verb in Spanish and opens the English sentence. With a single argument this
// needs no reordering; with two, differing word order would mix them up.
KX_MSG(kMsgUpdateQuestion, "Actualizar %s? [ENTER] si, [->] no\n",
       "%s update? [ENTER] yes, [->] no\n");
KX_MSG(kMsgServiceUpdateQuestion, "Actualizar %s en modo SERVICIO TECNICO? [ENTER] si, [->] no\n",
       "%s TECHNICAL SERVICE update? [ENTER] yes, [->] no\n");
KX_MSG(kMsgRemoteJumpers, "Apagar Remote, poner jumper(s), conectar a KX-LINK, encender...\n",
       "Switch off Remote, put jumper(s), connect to KX-LINK, switch on...\n");
KX_MSG(kMsgReceiverJumper, "Desconectar Receiver de KX-LINK, poner jumper, conectar a KX-LINK...\n",
       "Disconnect Receiver of KX-LINK, put jumper, connect to KX-LINK...\n");

// ShowInstructions clears the screen and prints this at window creation and again after a
// command's ending, with kProductName for the single %s in each text. The Vinculum version is
// typed by hand in both languages, 03.68 and 3.68, and again in the window title in WinMain, so a
// new version means changing all three. The menu paths are plain text as well and do not follow a
// renamed menu entry.
KX_MSG(kMsgInstructions,
       "Proceso: \n"
       "1. Conectar un cable USB desde el PC a %s y encender \n"
       " Si Windows lo requiere, instalar driver kxusb (ver _ReadmeZantiko.pdf) \n"
       " \n"
       "2. Para actualizar la Consola: Seleccionar File/Update Console \n"
       " \n"
       "3. Si la versi\xA2n de Vinculum no es 03.68 es necesario actualizarlo : \n"
       " Podemos ver la versi\xA2n del Vinculum en la pantalla MENU de Consola \n"
       " KX recomienda actualizar el Vinculum usando File/Update Vinculum by USB-Stick \n"
       " Conectar llavero-USB(chequeado para Consola) al PC y pulsar su letra de unidad\n"
       " Con el llavero-USB ya programado: \n"
       "  Encender Consola.    Insertar el llavero-USB en Consola \n"
       "  Esperar 60 segundos \n"
       "  Apagar  Consola.    Desconectar el llavero-USB en Consola \n"
       "  Encender Consola de nuevo, y comprobar la versi\xA2n del Vinculum \n"
       "  No olvidar borrar el fichero FTRFB.FTD del llavero-USB (en PC) \n"
       " \n"
       "4. Opcional: Actualizar Remote y  Receiver: \n"
       " Para actualizar esos perif\x82ricos, conectarlos al puerto KX-LINK de la Consola \n"
       "  Seleccionar File/Update Remote \n"
       "  Seleccionar File/Update Receiver \n"
       "---------------------------------\n\n",
       "Process: \n"
       "1. Connect USB cable from PC to %s & switch on \n"
       " If Windows asks for new driver, install the kxusb driver (see _ReadmeZantiko.pdf) \n"
       " \n"
       "2. To update the Console: Select File/Update Console \n"
       " \n"
       "3. If Vinculum is not Version 3.68 then it has to be updated: \n"
       " You can see the Vinculum version selecting MENU screen on the Console \n"
       " KX recommends to update Vinculum selecting File/Update Vinculum by USB-Stick \n"
       " Insert a USB-Stick (must work on Console) to the PC-port & enter its drive letter \n"
       " With the USB-Stick programmed: \n"
       "  Switch on Console.    Insert USB-Stick to Console \n"
       "  Wait 60 seconds \n"
       "  Switch off Console.    Remove USB-Stick of Console \n"
       "  Switch on Console & check Vinculum version \n"
       "  Don't forget to delete the update file FTRFB.FTD on USB-Stick (on PC) \n"
       " \n"
       "4. Optional: Update Remote & Receiver: \n"
       " To update these peripherals, connect them to Console KX-LINK port \n"
       "  Select File/Update Remote \n"
       "  Select File/Update Receiver \n"
       "---------------------------------\n\n");

const char kMsgMacNotReserved[] =
    "La direccion MAC %s%.6s NO se ha enviado: no se ha podido anotar ni en kx.ini "
    "(carpeta de Windows) ni en la carpeta %s.\n"
    "Sin esa nota se podria dar la misma direccion a otra consola. Compruebe que se "
    "puede escribir en esa carpeta y pulse OK de nuevo."
    "\0"
    "The MAC address %s%.6s was NOT sent: it could be recorded neither in kx.ini "
    "(Windows folder) nor in the folder %s.\n"
    "Without that record another console could be given the same address. Check that the "
    "folder can be written and press OK again.";
const char kMsgMacServiceBusy[] =
    "Set MAC Address ya esta abierto en otro Kxsfupdt de este PC (o no se puede comprobar).\n"
    "Cierrelo alli primero: dos a la vez podrian dar la misma direccion a dos consolas."
    "\0"
    "Set MAC Address is already open in another Kxsfupdt on this PC (or that cannot be "
    "checked).\n"
    "Close it there first: two at once could give one address to two consoles.";
const char kMsgMacGivenBefore[] =
    "%s%.6s ya se habia dado antes (lo dicen las notas de este PC) y NO se ha enviado.\n"
    "Ahora se propone la siguiente direccion libre: pulse OK para enviarla."
    "\0"
    "%s%.6s was given before (the records of this PC say so) and was NOT sent.\n"
    "The next free address is proposed now: press OK to send it.";
// Set MAC Address with the station's MAC block.
KX_MSG(kMsgMacBlockUsedUp,
       "El bloque MAC de este PC %06X-%06X esta agotado.\n"
       "No se ha enviado ninguna direccion. Pida un bloque nuevo para este PC.",
       "This PC's MAC block %06X-%06X is used up.\n"
       "No address was sent. Ask for a new block for this PC.");
KX_MSG(kMsgMacBlockLow,
       "Solo quedan %u direcciones en el bloque MAC de este PC %06X-%06X (la siguiente es "
       "00-1F-19-%.6s).\nPida pronto un bloque nuevo para este PC.",
       "Only %u addresses are left in this PC's MAC block %06X-%06X (the next is "
       "00-1F-19-%.6s).\nAsk for a new block for this PC soon.");
KX_MSG(kMsgMacOutsideBlock,
       "%s%.6s esta fuera del bloque MAC de este PC %06X-%06X.\n"
       "Enviarla de todos modos?",
       "%s%.6s is outside this PC's MAC block %06X-%06X.\n"
       "Send it anyway?");
KX_MSG(kMsgMacBlockMalformed,
       "No se puede leer el bloque MAC en %s: debe tener una sola linea como 100000-17FFFF "
       "(seis cifras hexadecimales cada una, la primera no mayor que la segunda).\n"
       "No se envia ninguna direccion hasta que se corrija o se quite ese fichero.",
       "The MAC block in %s cannot be read: it must hold one line such as 100000-17FFFF "
       "(six hexadecimal digits each, the first not above the last).\n"
       "No address is sent until that file is mended or removed.");
// The service history could not be written (the box says so once a run).
KX_MSG(kMsgHistoryUnwritable,
       "No se puede escribir el historial de servicio %s. Los comandos siguen, pero no se "
       "anotan en el historial.",
       "The service history %s cannot be written. Commands go on, but what they do is not noted "
       "there.");
