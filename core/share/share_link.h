#ifndef TOVANEL_SHARE_SHARE_LINK_H_
#define TOVANEL_SHARE_SHARE_LINK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "state/json.h"

// The share link's payload: one study (its id, name and notes in order)
// carried whole in an address's fragment, so nothing passes through a
// server. Format "s1": the wire record {"i": id, "n": name, "s": notes} as
// JSON, each note the array [id, ref, body, order] with a fifth element
// [translation, start ref, start offset, end ref, end offset, quote] when
// it has an anchor; its UTF-8 bytes compressed with raw DEFLATE; the
// compressed bytes in unpadded base64url; "s1." in front.
//
// The shared study is the record the storyToShare query answers: id, name,
// and notes, each with id, ref, body, order and, when it has one, anchor.
namespace tovanel {

// Every limit is the decoder's: a link is whatever somebody put in it.
inline constexpr std::string_view kShareTag = "s1.";
inline constexpr std::size_t kMaxEncoded = 2097152;  // base64url characters after the tag
inline constexpr std::size_t kMaxInflated = 1048576;  // bytes of JSON
inline constexpr std::size_t kMaxNotes = 1000;
inline constexpr std::size_t kMaxName = 1000;      // UTF-16 code units
inline constexpr std::size_t kMaxBody = 1048576;   // UTF-16 code units
inline constexpr std::size_t kMaxId = 64;          // ASCII letters, digits, '_' and '-'
inline constexpr std::size_t kMaxOrder = 256;      // ASCII letters and digits

// The payload for `shared`, tag included. The encoder does not check the
// limits: a study that breaks one makes a link that decodes to nothing.
// Throws std::invalid_argument when `shared` is not a study's record.
std::string EncodeStory(const Json& shared);

// The shared study a payload carries, or nothing for anything that is not
// exactly a valid one: wrong tag, too long, a character outside the
// alphabet, bad base64url or DEFLATE, past the inflate cap, bad UTF-8 or
// JSON, the wrong shape, a broken limit or a note in no valid place. Never
// throws: whoever holds a link from a stranger has no use for the reason.
std::optional<Json> DecodeStory(std::string_view encoded);

}  // namespace tovanel

#endif  // TOVANEL_SHARE_SHARE_LINK_H_
