// The fields of a packet's fixed block, listed once beside its codec: for
// each field its place in the block (an offset of events/packet_format.h),
// its form there and the member that holds it. The codec's Encode and
// Decode read and write the block through the list, and the compiler
// holds the list to the block: every byte of [0, kBlock) belongs to
// exactly one field (bytes the record leaves unused are fields too, kept
// so that what decodes encodes back to the same bytes).
//
//   static constexpr auto Fields() {
//     namespace cs = evp::canvas_size;
//     using S = SCanvasSizePacket;
//     return PacketFields<Field<LE8, cs::kAnchor, &S::anchor>,
//                         Field<LEInt, cs::kWidth, &S::width>, ...>{};
//   }
//
// A field names its member by a path: a member, then members of that
// member or indices into an array (&S::first, &TPoint::x; &S::values, 2).
// A path that ends in a const member function is a value the block carries
// but the codec works out (a payload's length from the payload): it is
// written from the function and skipped on reading; StoredField reads it
// from a block.
//
// A codec whose values need a check after reading states it as
//   PacketDecode Check() const;
// which DecodeFields calls once the fields are read (after the checks of
// the blocks nested in it).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "events/packet_format.h"

namespace kp {

// Why Decode refused a packet. The player treats every refusal as a bad
// packet; the reasons are for tests and the fuzz target.
enum class PacketDecode : uint8_t {
  kOk,
  kBadSize,   // the bytes are not the length the packet's fields give
  kBadValue,  // a value lies outside what the command takes
};

// A check's result: kOk when the values are ones the command takes.
constexpr PacketDecode ValueCheck(bool ok) {
  return ok ? PacketDecode::kOk : PacketDecode::kBadValue;
}

// ---- the forms of a field in the block (little-endian) -----------------------------

struct LE8 {
  using Value = uint8_t;
  static constexpr uint32_t kSize = 1;
  static Value Get(const uint8_t* p) { return p[0]; }
  static void Put(uint8_t* p, Value v) { p[0] = v; }
};
struct LE16 {
  using Value = uint16_t;
  static constexpr uint32_t kSize = 2;
  static Value Get(const uint8_t* p) { return GetLE16(p); }
  static void Put(uint8_t* p, Value v) { PutLE16(p, v); }
};
// A 24-bit colour, low byte first.
struct LE24 {
  using Value = uint32_t;
  static constexpr uint32_t kSize = 3;
  static Value Get(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  }
  static void Put(uint8_t* p, Value v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
};
struct LE32 {
  using Value = uint32_t;
  static constexpr uint32_t kSize = 4;
  static Value Get(const uint8_t* p) { return GetLE32(p); }
  static void Put(uint8_t* p, Value v) { PutLE32(p, v); }
};
struct LEInt {
  using Value = int32_t;
  static constexpr uint32_t kSize = 4;
  static Value Get(const uint8_t* p) { return GetLEInt(p); }
  static void Put(uint8_t* p, Value v) { PutLEInt(p, v); }
};
struct LEFloat {
  using Value = float;
  static constexpr uint32_t kSize = 4;
  static Value Get(const uint8_t* p) { return GetLEFloat(p); }
  static void Put(uint8_t* p, Value v) { PutLEFloat(p, v); }
};
// Bytes as they are: a std::array<uint8_t, N>.
struct Raw {};
// An array's elements one after the other, each in the form W.
template <class W>
struct Each {};
// The block of another codec (with its own field list) inside this one.
struct Nested {};

template <class... F>
struct PacketFields {};

template <class S>
void PutFields(const S& s, uint8_t* block);
template <class S>
void GetFields(const uint8_t* block, S& s);
template <class S>
PacketDecode CheckedFields(const S& s);

namespace packet_fields {

// A form over the member type M: its size and how it moves.
template <class W, class M>
struct Form {
  static_assert(std::is_same_v<M, typename W::Value>,
                "a field's member has the type of its form's value");
  static constexpr uint32_t kSize = W::kSize;
  static void Get(const uint8_t* p, M& m) { m = W::Get(p); }
  static void Put(uint8_t* p, const M& m) { W::Put(p, m); }
};
template <size_t N>
struct Form<Raw, std::array<uint8_t, N>> {
  static constexpr uint32_t kSize = N;
  static void Get(const uint8_t* p, std::array<uint8_t, N>& m) { std::copy_n(p, N, m.begin()); }
  static void Put(uint8_t* p, const std::array<uint8_t, N>& m) { std::copy(m.begin(), m.end(), p); }
};
template <class W, class V, size_t N>
struct Form<Each<W>, std::array<V, N>> {
  using One = Form<W, V>;
  static constexpr uint32_t kSize = One::kSize * N;
  static void Get(const uint8_t* p, std::array<V, N>& m) {
    for (size_t i = 0; i < N; ++i) One::Get(p + One::kSize * i, m[i]);
  }
  static void Put(uint8_t* p, const std::array<V, N>& m) {
    for (size_t i = 0; i < N; ++i) One::Put(p + One::kSize * i, m[i]);
  }
};
template <class M>
struct Form<Nested, M> {
  static constexpr uint32_t kSize = M::kBlock;
  static void Get(const uint8_t* p, M& m) { GetFields(p, m); }
  static void Put(uint8_t* p, const M& m) { PutFields(m, p); }
};

template <class T>
struct MemberOf;
template <class M, class C>
struct MemberOf<M C::*> {
  using Class = C;
};

template <auto P>
constexpr bool kIsGetter = std::is_member_function_pointer_v<decltype(P)>;

// The member at the end of the path from t (for a getter, its value).
template <auto P, auto... Rest, class T>
constexpr decltype(auto) Follow(T& t) {
  if constexpr (kIsGetter<P>) {
    static_assert(sizeof...(Rest) == 0, "a getter ends a field's path");
    return (t.*P)();
  } else if constexpr (std::is_member_object_pointer_v<decltype(P)>) {
    if constexpr (sizeof...(Rest) == 0)
      return (t.*P);
    else
      return Follow<Rest...>(t.*P);
  } else {
    if constexpr (sizeof...(Rest) == 0)
      return (t[P]);
    else
      return Follow<Rest...>(t[P]);
  }
}

template <auto... Path>
struct TPath {};

template <auto P, auto... Rest>
constexpr bool EndsInGetter() {
  if constexpr (sizeof...(Rest) == 0)
    return kIsGetter<P>;
  else
    return EndsInGetter<Rest...>();
}

}  // namespace packet_fields

// A field of the block: in the form W at Offset, held by the member at the
// end of Path (see above).
template <class W, uint32_t Offset, auto First, auto... Rest>
struct Field {
  using Class = typename packet_fields::MemberOf<decltype(First)>::Class;
  using Path = packet_fields::TPath<First, Rest...>;
  using Member = std::remove_cvref_t<decltype(packet_fields::Follow<First, Rest...>(
      std::declval<const Class&>()))>;
  using Form = packet_fields::Form<W, Member>;
  static constexpr uint32_t kOffset = Offset;
  static constexpr uint32_t kSize = Form::kSize;
  static constexpr bool kWorkedOut = packet_fields::EndsInGetter<First, Rest...>();

  static void Put(const Class& s, uint8_t* block) {
    Form::Put(block + Offset, packet_fields::Follow<First, Rest...>(s));
  }
  static void Get(const uint8_t* block, Class& s) {
    if constexpr (!kWorkedOut) Form::Get(block + Offset, packet_fields::Follow<First, Rest...>(s));
  }
  // The value the block holds.
  static Member Read(const uint8_t* block) {
    Member m{};
    Form::Get(block + Offset, m);
    return m;
  }
  // The nested block's check, or kOk.
  static PacketDecode CheckNested(const Class& s) {
    if constexpr (std::is_same_v<W, Nested>) {
      const Member& m = packet_fields::Follow<First, Rest...>(s);
      return CheckedFields(m);
    } else {
      return PacketDecode::kOk;
    }
  }
};

// True when the fields of S cover every byte of [0, S::kBlock) once.
template <class S>
constexpr bool FieldsTile() {
  return []<class... F>(PacketFields<F...>) {
    std::array<uint32_t, S::kBlock + 1> cover{};  // the last counts bytes past the block
    const auto mark = [&](uint32_t offset, uint32_t size) {
      for (uint32_t i = offset; i < offset + size; ++i) ++cover[std::min(i, S::kBlock)];
    };
    (mark(F::kOffset, F::kSize), ...);
    for (uint32_t i = 0; i < S::kBlock; ++i)
      if (cover[i] != 1) return false;
    return cover[S::kBlock] == 0;
  }(S::Fields());
}

template <class S>
void PutFields(const S& s, uint8_t* block) {
  [&]<class... F>(PacketFields<F...>) { (F::Put(s, block), ...); }(S::Fields());
}

template <class S>
void GetFields(const uint8_t* block, S& s) {
  [&]<class... F>(PacketFields<F...>) { (F::Get(block, s), ...); }(S::Fields());
}

// The checks of a decoded block: those of the blocks nested in it, then its
// own.
template <class S>
PacketDecode CheckedFields(const S& s) {
  PacketDecode result = PacketDecode::kOk;
  [&]<class... F>(PacketFields<F...>) {
    ((result == PacketDecode::kOk ? (result = F::CheckNested(s), 0) : 0), ...);
  }(S::Fields());
  if constexpr (requires { s.Check(); })
    if (result == PacketDecode::kOk) result = s.Check();
  return result;
}

// The block of a codec.
template <class S>
std::array<uint8_t, S::kBlock> EncodeFields(const S& s) {
  static_assert(FieldsTile<S>(), "the fields cover every byte of the block once");
  std::array<uint8_t, S::kBlock> b{};
  PutFields(s, b.data());
  return b;
}

// A codec of a fixed block: exactly kBlock bytes, read and checked.
template <class S>
PacketDecode DecodeFields(std::span<const uint8_t> bytes, S& out) {
  static_assert(FieldsTile<S>(), "the fields cover every byte of the block once");
  if (bytes.size() != S::kBlock) return PacketDecode::kBadSize;
  GetFields(bytes.data(), out);
  return CheckedFields(out);
}

// The head of a codec with a payload: false when the bytes are shorter
// than the block, else its fields read (unchecked).
template <class S>
bool DecodeHead(std::span<const uint8_t> bytes, S& out) {
  static_assert(FieldsTile<S>(), "the fields cover every byte of the block once");
  if (bytes.size() < S::kBlock) return false;
  GetFields(bytes.data(), out);
  return true;
}

namespace packet_fields {
template <class Want, class... F>
struct FindField;  // none: the path is not a field of the list
template <class Want, class F, class... More>
struct FindField<Want, F, More...>
    : std::conditional_t<std::is_same_v<typename F::Path, Want>, std::type_identity<F>,
                         FindField<Want, More...>> {};
}  // namespace packet_fields

// The value a block holds in the field of the path (one the codec works
// out on writing, such as a payload's length).
template <auto First, auto... Rest>
auto StoredField(const uint8_t* block) {
  using S = typename packet_fields::MemberOf<decltype(First)>::Class;
  return []<class... F>(PacketFields<F...>, const uint8_t* b) {
    using Want = packet_fields::TPath<First, Rest...>;
    using Found = typename packet_fields::FindField<Want, F...>::type;
    return Found::Read(b);
  }(S::Fields(), block);
}

}  // namespace kp
