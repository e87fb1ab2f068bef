/*
 * Converts EncodableValue to and from its binary form. Writer appends a type byte and a payload
 * for each value, and Reader walks a buffer back into values, checking bounds on every read. The
 * public functions frame either a value, a method call (a name string, then the arguments) or an
 * envelope around them. An envelope is kind byte 0 with a result, or 1 with code, message and
 * details. Every decode runs inside Guarded and must consume the buffer exactly. Alignment offsets
 * are positions in the whole buffer on both sides, which is what keeps the writer's padding and
 * the reader's skipping in step.
 */
#include "engine/standard_codec.h"

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace engine::standard_codec {
namespace {

// Type bytes on the wire; 5 is not among them and decodes as an unknown type.
enum Type : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Nesting deeper than this is refused so a hostile message cannot exhaust the stack.
constexpr int kMaxDepth = 256;

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : _out(out) {}

  void Byte(uint8_t b) { _out.push_back(b); }

  template <typename T>
  void Scalar(T value) {
    static_assert(std::is_arithmetic_v<T>);
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The wire is little-endian; every target of this project is too.
    _out.insert(_out.end(), bytes, bytes + sizeof(T));
  }

  // Sizes under 254 take one byte, 254 prefixes a uint16 and 255 prefixes a uint32. For example,
  // 300 is written as 254 then 0x2C 0x01 (three bytes), and 70000 as 255 plus four bytes. Anything
  // past uint32 throws.
  void Size(size_t size) {
    if (size < 254) {
      Byte(static_cast<uint8_t>(size));
    } else if (size <= 0xFFFF) {
      Byte(254);
      Scalar(static_cast<uint16_t>(size));
    } else {
      if (size > std::numeric_limits<uint32_t>::max()) throw CodecError("value too large");
      Byte(255);
      Scalar(static_cast<uint32_t>(size));
    }
  }

  // Pads with zero bytes until the output length is a multiple of alignment. For example, a double
  // alone in a message has its type byte at 0, seven zeros and the value at 8, 16 bytes in all.
  void Align(size_t alignment) {
    while (_out.size() % alignment != 0) Byte(0);
  }

  template <typename T>
  void TypedList(Type type, const std::vector<T>& list) {
    Byte(type);
    Size(list.size());
    // Padding goes after the size and before the first element. Two int32 at the start of a
    // message put the type at 0, the size at 1, two zero bytes, then the elements at 4 and 8.
    if (sizeof(T) > 1) Align(sizeof(T));
    for (const T& v : list) Scalar(v);
  }

  void Value(const EncodableValue& value) {
    // Dispatches on the variant's alternative, so the overload chosen decides the type byte; an
    // int64 alternative stays kInt64 whatever its value.
    std::visit([this](const auto& v) { Write(v); }, value.variant());
  }

 private:
  void Write(std::monostate) { Byte(kNull); }
  void Write(bool v) { Byte(v ? kTrue : kFalse); }
  void Write(int32_t v) {
    Byte(kInt32);
    Scalar(v);
  }
  void Write(int64_t v) {
    Byte(kInt64);
    Scalar(v);
  }
  void Write(double v) {
    Byte(kFloat64);
    Align(8);
    Scalar(v);
  }
  void Write(const std::string& v) {
    Byte(kString);
    Size(v.size());
    _out.insert(_out.end(), v.begin(), v.end());
  }
  void Write(const std::vector<uint8_t>& v) {
    Byte(kUint8List);
    Size(v.size());
    _out.insert(_out.end(), v.begin(), v.end());
  }
  void Write(const std::vector<int32_t>& v) { TypedList(kInt32List, v); }
  void Write(const std::vector<int64_t>& v) { TypedList(kInt64List, v); }
  void Write(const std::vector<double>& v) { TypedList(kFloat64List, v); }
  void Write(const std::vector<float>& v) { TypedList(kFloat32List, v); }
  void Write(const EncodableList& v) {
    Byte(kList);
    Size(v.size());
    for (const auto& item : v) Value(item);
  }
  void Write(const EncodableMap& v) {
    Byte(kMap);
    Size(v.size());
    // Entries are written in the map's iteration order, each key before its value.
    for (const auto& [key, item] : v) {
      Value(key);
      Value(item);
    }
  }

  std::vector<uint8_t>& _out;
};

class Reader {
 public:
  // A null buffer is accepted only with size 0, which then fails as truncated at the first read.
  Reader(const uint8_t* data, size_t size) : _data(data), _size(size) {
    if (data == nullptr && size != 0) throw CodecError("null buffer");
  }

  bool AtEnd() const { return _pos == _size; }
  size_t Remaining() const { return _size - _pos; }

  uint8_t Byte() {
    Need(1);
    return _data[_pos++];
  }

  template <typename T>
  T Scalar() {
    Need(sizeof(T));
    T value;
    std::memcpy(&value, _data + _pos, sizeof(T));
    _pos += sizeof(T);
    return value;
  }

  size_t Size() {
    uint8_t b = Byte();
    if (b < 254) return b;
    if (b == 254) return Scalar<uint16_t>();
    return Scalar<uint32_t>();
  }

  void Align(size_t alignment) {
    // Same rule as the writer, counted from the buffer's start. At position 5 an 8-byte value
    // skips 3 bytes, and the decode fails as truncated if those bytes are missing.
    size_t mod = _pos % alignment;
    if (mod != 0) Skip(alignment - mod);
  }

  void ExpectEnd() const {
    if (!AtEnd()) throw CodecError("unexpected bytes after the value");
  }

  EncodableValue Value(int depth = 0) {
    // The top-level value is depth 0 and each list or map element is one deeper, so a value at
    // depth 257 throws before its type byte is read.
    if (depth > kMaxDepth) throw CodecError("value nested too deeply");
    uint8_t type = Byte();
    switch (type) {
      case kNull:
        return EncodableValue();
      case kTrue:
        return EncodableValue(true);
      case kFalse:
        return EncodableValue(false);
      case kInt32:
        return EncodableValue(Scalar<int32_t>());
      case kInt64:
        return EncodableValue(Scalar<int64_t>());
      case kFloat64:
        Align(8);
        return EncodableValue(Scalar<double>());
      case kString: {
        size_t n = Size();
        Need(n);
        std::string s(reinterpret_cast<const char*>(_data + _pos), n);
        _pos += n;
        return EncodableValue(std::move(s));
      }
      case kUint8List: {
        size_t n = Size();
        Need(n);
        std::vector<uint8_t> bytes(_data + _pos, _data + _pos + n);
        _pos += n;
        return EncodableValue(std::move(bytes));
      }
      case kInt32List:
        return EncodableValue(TypedList<int32_t>());
      case kInt64List:
        return EncodableValue(TypedList<int64_t>());
      case kFloat64List:
        return EncodableValue(TypedList<double>());
      case kFloat32List:
        return EncodableValue(TypedList<float>());
      case kList: {
        size_t n = Size();
        // Every element takes at least one byte, so a count beyond the rest is a lie. Nothing
        // is reserved from the count: nested lists that each claim the rest of the message
        // would reserve it once per level. Growing as elements arrive keeps what is held
        // within a small multiple of what was read.
        if (n > Remaining()) throw CodecError("list size past the end");
        EncodableList list;
        for (size_t i = 0; i < n; ++i) list.push_back(Value(depth + 1));
        return EncodableValue(std::move(list));
      }
      case kMap: {
        size_t n = Size();
        // Each entry needs a key and a value of at least one byte each, so a count above half the
        // remaining bytes cannot be met.
        if (n > Remaining() / 2) throw CodecError("map size past the end");
        EncodableMap map;
        for (size_t i = 0; i < n; ++i) {
          EncodableValue key = Value(depth + 1);
          EncodableValue item = Value(depth + 1);
          // A repeated key keeps the value of its last occurrence.
          map.insert_or_assign(std::move(key), std::move(item));
        }
        return EncodableValue(std::move(map));
      }
      default:
        throw CodecError("unknown type byte " + std::to_string(type));
    }
  }

  // Reads a whole value and requires it to be a string, so a method name or error code of any
  // other type fails the decode.
  std::string String() {
    EncodableValue v = Value();
    if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
    throw CodecError("expected a string");
  }

 private:
  void Need(size_t n) const {
    // Compares n with the bytes left, not _pos + n with _size, so a huge n from a size field
    // cannot overflow the check.
    if (n > _size - _pos) throw CodecError("message truncated");
  }
  void Skip(size_t n) {
    Need(n);
    _pos += n;
  }

  template <typename T>
  std::vector<T> TypedList() {
    size_t n = Size();
    Align(sizeof(T));
    // Dividing instead of multiplying keeps n * sizeof(T) from overflowing. The check comes after
    // the alignment skip, so it measures the bytes that actually hold elements.
    if (n > Remaining() / sizeof(T)) throw CodecError("list size past the end");
    // Unlike kList, a typed list is allocated in one step, but only after that check, so it never
    // holds more than the bytes remaining.
    std::vector<T> list(n);
    if (n != 0) std::memcpy(list.data(), _data + _pos, n * sizeof(T));
    _pos += n * sizeof(T);
    return list;
  }

  const uint8_t* _data;
  size_t _size;
  size_t _pos = 0;
};

// Every failure of a decode reaches the caller as CodecError, including running out of memory,
// so a channel's handler that answers undecodable input sees every case.
template <typename Decode>
auto Guarded(Decode decode) -> decltype(decode()) {
  // bad_alloc and any other standard exception become CodecError, with the other exceptions' text
  // kept; a CodecError passes through unchanged.
  try {
    return decode();
  } catch (const CodecError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw CodecError("message too large to decode");
  } catch (const std::exception& e) {
    throw CodecError(std::string("message not decodable: ") + e.what());
  }
}

}  // namespace

std::vector<uint8_t> EncodeMessage(const EncodableValue& value) {
  std::vector<uint8_t> out;
  Writer(out).Value(value);
  return out;
}

EncodableValue DecodeMessage(const uint8_t* data, size_t size) {
  return Guarded([&] {
    Reader reader(data, size);
    EncodableValue value = reader.Value();
    // Bytes left over after the value make the whole message invalid.
    reader.ExpectEnd();
    return value;
  });
}

std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) {
  std::vector<uint8_t> out;
  Writer writer(out);
  writer.Value(EncodableValue(call.method));
  writer.Value(call.arguments);
  return out;
}

MethodCall DecodeMethodCall(const uint8_t* data, size_t size) {
  return Guarded([&] {
    Reader reader(data, size);
    MethodCall call;
    call.method = reader.String();
    call.arguments = reader.Value();
    reader.ExpectEnd();
    return call;
  });
}

std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& result) {
  std::vector<uint8_t> out;
  Writer writer(out);
  writer.Byte(0);
  writer.Value(result);
  return out;
}

std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code,
                                         const std::optional<std::string>& message,
                                         const EncodableValue& details) {
  std::vector<uint8_t> out;
  Writer writer(out);
  writer.Byte(1);
  writer.Value(EncodableValue(code));
  // An absent message is written as null, which DecodeEnvelope turns back into an empty optional.
  writer.Value(message ? EncodableValue(*message) : EncodableValue());
  writer.Value(details);
  return out;
}

MethodEnvelope DecodeEnvelope(const uint8_t* data, size_t size) {
  return Guarded([&] {
    Reader reader(data, size);
    MethodEnvelope envelope;
    uint8_t kind = reader.Byte();
    if (kind == 0) {
      envelope.success = true;
      envelope.result = reader.Value();
    } else if (kind == 1) {
      envelope.errorCode = reader.String();
      EncodableValue message = reader.Value();
      if (auto* s = std::get_if<std::string>(&message)) {
        envelope.errorMessage = std::move(*s);
      } else if (!message.IsNull()) {
        throw CodecError("error message is neither a string nor null");
      }
      envelope.errorDetails = reader.Value();
    } else {
      throw CodecError("unknown envelope kind " + std::to_string(kind));
    }
    reader.ExpectEnd();
    return envelope;
  });
}

}  // namespace engine::standard_codec
