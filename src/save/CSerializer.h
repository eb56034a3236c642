#pragma once
// The record format of save files and archive indexes. A record starts with a
// table of (field number, offset) pairs so that a reader finds each numbered field
// wherever it lies, skips fields it does not know and keeps its own default for
// fields the data lacks:
//
//   K (4 bytes) | K x (field number, offset from record start) | body
//
// Values in the body carry no type tags: flags and bytes are 1 byte; 32-bit
// integers, enumerations and floats 4 bytes little-endian; a text is a 4-byte
// length and its bytes; a container is a 4-byte count and its elements; a pair is
// its two values; an ISerializable object (held directly or by pointer) and a
// std::any handled by an extension are a nested record behind a 4-byte length.
// Elements of containers and parts of pairs are always positional (field 0).
//
// Reading never trusts the data: a missing field leaves its target unchanged; a
// length or count larger than the bytes that remain yields an empty value.
#include <any>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file/CBinaryStream.h"
#include "save/ISerializable.h"
#include "save/ISerializerExtension.h"

namespace virelle {

namespace serializer_detail {
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T> struct IsSmartPointer : std::false_type {};
template <class T> struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D> struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
concept Container = requires(T c) {
  typename T::value_type;
  c.begin();
  c.end();
  c.size();
  c.clear();
};
template <class T>
concept MapLike = Container<T> && requires { typename T::key_type; typename T::mapped_type; };
template <class T>
concept SetLike = Container<T> && !MapLike<T> && requires { typename T::key_type; };

template <class T> inline constexpr bool kAlwaysFalse = false;
}  // namespace serializer_detail

class CSerializer {
 public:
  explicit CSerializer(bool numbered = true) : numbered_(numbered) {}
  CSerializer(const CSerializer&) = delete;
  CSerializer& operator=(const CSerializer&) = delete;
  ~CSerializer();

  // Writes `value` under `field` (0: positional, no table entry).
  template <class T>
  void Write(const T& value, std::uint32_t field = 0) {
    if (numbered_ && field != 0) table_.Set(field, stream_.GetPosition());
    WriteValue(value);
  }
  // Reads `value` from `field`; a field the record lacks leaves `value` unchanged.
  template <class T>
  void Read(T& value, std::uint32_t field = 0) {
    if (numbered_ && field != 0) {
      const std::uint32_t* offset = table_.Find(field);
      if (!offset) return;
      stream_.SetPosition(*offset);
    }
    ReadValue(value);
  }

  // Completes the record and returns its bytes (empty when nothing was written).
  // The bytes stay valid until the serializer is changed or destroyed.
  std::span<const std::uint8_t> Finish();
  // Reads the record held in `bytes` from now on (the memory must outlive reading).
  void SetRecord(const void* bytes, std::uint32_t length);
  // Forgets everything written or read.
  void Reset();

  bool IsNumbered() const { return numbered_; }
  // Entries in the field table (written so far, or read from the record).
  std::size_t GetFieldCount() const { return table_.Size(); }
  bool HasField(std::uint32_t field) const { return table_.Find(field) != nullptr; }

  // Process-wide extensions for std::any values, consulted in registration order.
  static void AddExtension(std::shared_ptr<ISerializerExtension> extension);
  static void ClearExtensions();

 private:
  // Field number to offset; small numbers are indexed directly.
  class CFieldTable {
   public:
    void Set(std::uint32_t field, std::uint32_t offset);
    const std::uint32_t* Find(std::uint32_t field) const;
    void Clear();
    std::size_t Size() const { return entries_.size(); }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Entries() const { return entries_; }

   private:
    static constexpr std::uint32_t kDirectLimit = 1u << 16;
    std::vector<std::uint32_t> direct_;  // field -> index into entries_ plus 1
    std::unordered_map<std::uint32_t, std::uint32_t> far_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries_;
  };

  static_assert(std::endian::native == std::endian::little, "records are little-endian machine words");

  template <class T>
  void WriteRaw(const T& value) { stream_.Write(&value, sizeof(T)); }
  template <class T>
  void ReadRaw(T& value) { stream_.Read(&value, sizeof(T)); }

  template <class T>
  void WriteValue(const T& value) {
    using namespace serializer_detail;
    if constexpr (std::is_same_v<T, bool>) {
      std::uint8_t byte = value ? 1 : 0;
      WriteRaw(byte);
    } else if constexpr (std::is_enum_v<T>) {
      WriteRaw(static_cast<std::int32_t>(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
      static_assert(sizeof(T) == 1 || sizeof(T) == 4, "records hold 1-byte and 4-byte numbers only");
      WriteRaw(value);
    } else if constexpr (std::is_same_v<T, std::any>) {
      WriteExtension(value);
    } else if constexpr (std::is_base_of_v<ISerializable, T>) {
      WriteObject(&value);
    } else if constexpr (IsSmartPointer<T>::value) {
      WriteObject(value.get());
    } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<ISerializable, std::remove_pointer_t<T>>) {
      WriteObject(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      WriteText(std::string_view(value));
    } else if constexpr (IsPair<T>::value) {
      WriteValue(value.first);
      WriteValue(value.second);
    } else if constexpr (Container<T>) {
      WriteRaw(static_cast<std::uint32_t>(value.size()));
      for (const auto& element : value) WriteValue(element);
    } else {
      static_assert(kAlwaysFalse<T>, "no record encoding for this type");
    }
  }

  template <class T>
  void ReadValue(T& value) {
    using namespace serializer_detail;
    if constexpr (std::is_same_v<T, bool>) {
      std::uint8_t byte = value ? 1 : 0;
      ReadRaw(byte);
      value = byte != 0;
    } else if constexpr (std::is_enum_v<T>) {
      auto number = static_cast<std::int32_t>(value);
      ReadRaw(number);
      value = static_cast<T>(number);
    } else if constexpr (std::is_arithmetic_v<T>) {
      static_assert(sizeof(T) == 1 || sizeof(T) == 4, "records hold 1-byte and 4-byte numbers only");
      ReadRaw(value);
    } else if constexpr (std::is_same_v<T, std::any>) {
      ReadExtension(value);
    } else if constexpr (std::is_base_of_v<ISerializable, T>) {
      ReadObject(&value);
    } else if constexpr (IsSmartPointer<T>::value) {
      using Object = typename T::element_type;
      if (!value) {
        if constexpr (std::is_default_constructible_v<Object> && !std::is_abstract_v<Object>) {
          value.reset(new Object());
        }
      }
      ReadObject(value.get());
    } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<ISerializable, std::remove_pointer_t<T>>) {
      ReadObject(value);  // a null pointer skips the record
    } else if constexpr (std::is_same_v<T, std::string>) {
      ReadText(value);
    } else if constexpr (IsPair<T>::value) {
      ReadValue(const_cast<std::remove_const_t<typename T::first_type>&>(value.first));
      ReadValue(value.second);
    } else if constexpr (Container<T>) {
      ReadContainer(value);
    } else {
      static_assert(kAlwaysFalse<T>, "no record encoding for this type");
    }
  }

  template <class T>
  void ReadContainer(T& container) {
    using namespace serializer_detail;
    container.clear();
    std::uint32_t count = ReadCount();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t before = stream_.GetPosition();
      if constexpr (MapLike<T>) {
        typename T::key_type key{};
        typename T::mapped_type mapped{};
        ReadValue(key);
        ReadValue(mapped);
        container.emplace(std::move(key), std::move(mapped));
      } else {
        typename T::value_type element{};
        ReadValue(element);
        if constexpr (SetLike<T>) {
          container.insert(std::move(element));
        } else {
          container.push_back(std::move(element));
        }
      }
      if (stream_.GetPosition() == before) break;  // the data ran out
    }
  }

  void WriteText(std::string_view text);
  void ReadText(std::string& text);
  // A count that more bytes would be needed for than remain reads as 0.
  std::uint32_t ReadCount();
  void WriteObject(const ISerializable* object);
  void ReadObject(ISerializable* object);
  void WriteExtension(const std::any& value);
  void ReadExtension(std::any& value);
  // Writes the child's record as a nested record of this one.
  void AppendChild();
  // Reads a nested record's bytes into the child; returns it ready to read.
  CSerializer& ReadChild();
  CSerializer& Child();
  void Complete();

  CBinaryStream stream_;
  bool numbered_;
  bool completed_ = false;
  std::unique_ptr<CSerializer> child_;
  std::vector<std::uint8_t> childBytes_;
  CFieldTable table_;
};

}  // namespace virelle
