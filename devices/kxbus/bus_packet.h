// What every peripheral's firmware does with packets on the KX-LINK bus:
// rebuild them from the bytes it hears, check their sum, and put its own
// answers on the bus with every later 0x80 doubled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/device.h"

namespace kxdev {

// Bytes 1 to count - 1 added, the top bit cleared; the leading 0x80 does not
// count.
uint8_t PacketSum(const Bytes& bytes, size_t count);

// The packet as the bus carries it.
Bytes BusBytes(const Bytes& packet);

// The packet with its checksum appended, as the bus carries it.
Bytes PacketOnBus(Bytes packet);

// Bus-level reassembly of one heard byte: a 0x80 pairs with the next byte;
// 80 80 is a data byte 0x80, 80 and anything else starts a packet, and bytes
// outside a packet are dropped. False for the first 0x80 of a pair, after
// which the packet is unchanged.
bool CollectBusByte(uint8_t byte, bool& escape, Bytes& packet);

}  // namespace kxdev
