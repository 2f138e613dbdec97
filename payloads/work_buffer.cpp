/*
 * Defines the single static array that every WorkBuffer() span refers to, so callers share its
 * contents.
 */
#include "payloads/payloads.h"

uint8_t g_work_buffer[kWorkBufferSize];
