// What the engines do to a network unit: the link operations of mode 7,
// signal-processor memory, streaming, register programs and the flash.
// Words are register command words (see link_context.h); every failed
// transaction has already dropped the link (NetLink::sendZntCmd).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver_contract/command_record.h"
#include "drivers/common/net/net_link.h"

namespace drivers::common {

// Link operations.
bool zntTcpAttach(NetLink& link, ULONG address, std::uint32_t portPairIndex);
void zntTcpDetach(NetLink& link);
void zntTcpWrite(NetLink& link, std::uint16_t word, std::uint8_t value);  // queued, not answered
std::uint8_t zntTcpRead(NetLink& link, std::uint16_t word);              // 0 when it fails
void zntTcpCommand(NetLink& link, std::uint8_t byte);                     // not served by network units
// Fills the buffer with `count` FIFO samples; on a failure the samples not
// read are 0.
NTSTATUS zntTcpReadFifo(NetLink& link, std::uint32_t count, std::uint16_t* buffer);
int zntTcpOnlineTest(NetLink& link, int logFlag);  // 1: loss shows as failed transactions

// The address bytes of the register command word.
std::uint8_t netWriteAddress(std::uint16_t word);  // (word & 0xF0) | (word >> 8 & 0x0F)
std::uint8_t netReadAddress(std::uint16_t word);   // (word & 0xF0) | (word >> 12 & 0x0F)

// Signal-processor memory; reads give 0 when the transaction fails.
void zntTcpDspWriteDM(NetLink& link, std::uint16_t address, std::uint16_t value);
void zntTcpDspWritePM(NetLink& link, std::uint16_t address, std::uint32_t value);
std::uint16_t zntTcpDspReadDM(NetLink& link, std::uint16_t address);
std::uint32_t zntTcpDspReadPM(NetLink& link, std::uint16_t address);

// Streaming on the data connection.
NTSTATUS zntTcpStartXfer(NetLink& link);
NTSTATUS zntTcpStopXfer(NetLink& link);
// Samples of the current streamed frame still unread (0 when none has
// arrived); its interrupt id, reported once.
std::uint32_t zntTcpGetXferStatus(NetLink& link, std::uint8_t* intId);
// Copies up to `samples` samples of the current frame; returns how many.
std::uint32_t zntTcpGetXferData(NetLink& link, std::uint32_t samples, std::uint16_t* buffer);

// Register programs: a word with bit 11 set is a read whose result replaces
// its data byte; others write their data byte. Sent 100 to a request.
NTSTATUS zntTcpLptIO(NetLink& link, std::span<const std::uint16_t> words, std::span<std::uint8_t> bytes);

// A register program built up front: command words and their data bytes
// (a read's byte is replaced by what it read).
struct NetRegisterProgram {
  std::vector<std::uint16_t> words;
  std::vector<std::uint8_t> bytes;
};

// The link test: read 4, write 0xFF to 6 (the mailbox's flush), read 4,
// read 6, read 4. It passes when register 6 reads back 0xFF and the
// mailbox bit (0x20) of register 4 shows only in the second read.
NetRegisterProgram netTestCommProgram();
bool netTestCommPassed(std::span<const std::uint8_t> results);
int tcpTestComm(NetLink& link);  // 0 when the link works, else 1

// One byte from the serial EEPROM on register 7 (bit 0x80 clock, bit 0x40
// data), most significant bit first, then the host's acknowledge when
// `acknowledge` (data pulled low) or none. `shadow` is the caller's copy of
// register 7: the program starts from it and leaves in it the last value
// written. 35 steps: four per bit (data released, clock high, read, clock
// low), three for the acknowledge.
NetRegisterProgram netEepromReadProgram(std::uint8_t shadow, bool acknowledge);
// The byte, and the shadow updated; 0 when the transaction fails (the link
// is then dropped).
std::uint8_t tcpEepromReadByte(NetLink& link, std::uint8_t& shadow, bool acknowledge);

// Flash (BLOCK_MEM_IO kind 6): 0, or 43 when a transaction fails.
inline constexpr std::uint32_t kNetFlashFailed = 43;
std::uint32_t zntTcpFlashRequest(NetLink& link, std::uint8_t flags, std::uint32_t fileSize);
std::uint32_t zntTcpFlashWrite(NetLink& link, std::uint8_t flags, std::span<const std::uint8_t> image);
std::uint32_t zntTcpFlashCommit(NetLink& link, std::uint8_t flags);
std::uint32_t zntTcpFlashRead(NetLink& link, std::uint8_t flags, std::uint32_t location, std::span<std::uint8_t> out);
// BLOCK_MEM_IO of the flash: operation (0 read, 1 write, 2 request,
// 3 commit), flags in the selector's low byte, the read location in the
// address, the byte count or file size, the caller's buffer. The result goes
// to errorCode: the above, 48 for a buffer that cannot be locked, 128 for an
// unknown operation.
void netFlashBlockMemIo(NetLink& link, driver_contract::CommandRecord& record);

}  // namespace drivers::common
