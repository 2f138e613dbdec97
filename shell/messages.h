// The bilingual messages of the system: a Spanish text, NUL, the English
// text, NUL. Bytes outside ASCII are code page 437 (0xA2 is "o" with acute).
#pragma once

// The desk's name, passed to the messages for their %s: "ZANTIKO".
extern const char kProductName[];

extern const char kMsgNoCounter[];
extern const char kMsgWrongHardware[];
extern const char kMsgPacketCorrupt[];
extern const char kMsgFileCorrupt[];
extern const char kMsgUpdating[];
extern const char kMsgDeletingFlash[];
extern const char kMsgTransferProgrammer[];
extern const char kMsgProgrammingFlash[];
extern const char kMsgVerifyingFlash[];
extern const char kMsgBegin[];
extern const char kMsgEnd[];
extern const char kMsgErasingBlock[];
extern const char kMsgProgrammingAddress[];
extern const char kMsgVerifyingAddress[];
extern const char kMsgUpdated[];
// Added to the window's title while a close waits for programming to end.
extern const char kMsgClosesAfterProgramming[];
extern const char kMsgConnecting[];
extern const char kMsgDisconnecting[];
extern const char kMsgNotFound[];
extern const char kMsgDesksConnected[];
extern const char kMsgChooseDesk[];
extern const char kMsgDeskInUse[];
extern const char kMsgPushEnterContinue[];
extern const char kMsgPushEnterExit[];
extern const char kMsgNoKxLinkConnection[];
extern const char kMsgPutBootJumper[];
extern const char kMsgRemoveBootJumper[];
extern const char kMsgPeripheralRemoveJumpers[];
extern const char kMsgInsertStick[];
extern const char kMsgStickError[];
extern const char kMsgStickInstructions[];
extern const char kMsgConnectRemote[];
extern const char kMsgSwitchOnRemoteId[];
extern const char kMsgConnectReceiver[];
extern const char kMsgConnectVexpod[];
extern const char kMsgVexpodJumper[];
extern const char kMsgOperateOn[];
extern const char kMsgUpdateQuestion[];
extern const char kMsgServiceUpdateQuestion[];
extern const char kMsgRemoteJumpers[];
extern const char kMsgReceiverJumper[];
// The operator instructions, printed with the product name.
extern const char kMsgInstructions[];
// Set MAC Address's boxes. Message boxes use the Windows code page, so
// these texts stay within ASCII.
extern const char kMsgMacNotReserved[];
extern const char kMsgMacServiceBusy[];
extern const char kMsgMacGivenBefore[];
// Set MAC Address with the station's MAC block (boxes over "MacDialog"; the
// Windows code page, so ASCII only). Used up: the block's first and last
// address ("%06X").
extern const char kMsgMacBlockUsedUp[];
// Few left: the count, the block's first and last address, the proposal.
extern const char kMsgMacBlockLow[];
// Typed outside: the fixed half, the six digits, the block's first and last.
extern const char kMsgMacOutsideBlock[];
// The block file cannot be read: its path.
extern const char kMsgMacBlockMalformed[];
// The service history cannot be written; %s is its path.
extern const char kMsgHistoryUnwritable[];
