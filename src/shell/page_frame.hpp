#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane::shell {

// The page socket's protocol: one socket per page, shared by its channels.
// The host writes one frame per channel message: the payload's length and the channel's id (4 bytes
// each, little-endian), how the page reads the payload (1 byte, a PayloadKind), then the payload.
// For every frame the page answers once its receiver is done with it: the channel's id and 1 when
// the receiver consumed it, 0 when the page no longer knows the channel. A channel's answers come in
// the order of its frames.
inline constexpr std::size_t kFrameHeaderSize = 9;
inline constexpr std::size_t kAnswerSize = 5;
// Larger frames are a broken stream, not a message: the reader stops there.
inline constexpr std::uint32_t kMaxFramePayload = 64U * 1024 * 1024;

using FrameHeader = std::array<std::uint8_t, kFrameHeaderSize>;
using Answer = std::array<std::uint8_t, kAnswerSize>;

namespace frame_detail {
constexpr void put32(std::uint8_t* to, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xffU);
}
constexpr std::uint32_t get32(std::span<const std::uint8_t> from) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(from[i]) << (8 * i);
  return value;
}
}  // namespace frame_detail

constexpr FrameHeader frame_header(std::uint32_t channel, int kind, std::uint32_t payload_size) {
  FrameHeader header{};
  frame_detail::put32(header.data(), payload_size);
  frame_detail::put32(header.data() + 4, channel);
  header[8] = static_cast<std::uint8_t>(kind);
  return header;
}

// What the start of the unread bytes holds.
struct FrameRead {
  enum class Status { incomplete, complete, broken };
  Status status = Status::incomplete;
  std::uint32_t channel = 0;
  int kind = 0;
  std::span<const std::uint8_t> payload;
  std::size_t size = 0;  // header and payload, when complete
};

constexpr FrameRead read_frame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFrameHeaderSize) return {};
  const std::uint32_t size = frame_detail::get32(bytes);
  if (size > kMaxFramePayload) return {FrameRead::Status::broken, 0, 0, {}, 0};
  if (bytes.size() - kFrameHeaderSize < size) return {};
  return {FrameRead::Status::complete, frame_detail::get32(bytes.subspan(4)), bytes[8],
          bytes.subspan(kFrameHeaderSize, size), kFrameHeaderSize + size};
}

constexpr Answer answer(std::uint32_t channel, bool consumed) {
  Answer bytes{};
  frame_detail::put32(bytes.data(), channel);
  bytes[4] = consumed ? 1 : 0;
  return bytes;
}

struct AnswerRead {
  std::uint32_t channel = 0;
  bool consumed = false;
  bool valid = false;  // the last byte is 0 or 1
};

constexpr AnswerRead read_answer(std::span<const std::uint8_t, kAnswerSize> bytes) {
  return {frame_detail::get32(bytes), bytes[4] == 1, bytes[4] <= 1};
}

}  // namespace orvane::shell
