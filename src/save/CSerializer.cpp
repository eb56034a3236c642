/*
 * Implements the record writer and reader. Values go to a binary stream while a CFieldTable notes
 * each numbered field's offset, and Complete prepends that table. Nested objects and std::any
 * values all use one reused child serializer. When writing, its completed record is appended
 * behind a length; when reading, it is copied into childBytes_ and reopened.
 */
#include "save/CSerializer.h"

#include <algorithm>

namespace virelle {

namespace {
std::vector<std::shared_ptr<ISerializerExtension>>& Extensions() {
  static std::vector<std::shared_ptr<ISerializerExtension>> list;
  return list;
}
}  // namespace

void CSerializer::AddExtension(std::shared_ptr<ISerializerExtension> extension) {
  if (extension) Extensions().push_back(std::move(extension));
}

void CSerializer::ClearExtensions() { Extensions().clear(); }

void CSerializer::CFieldTable::Set(std::uint32_t field, std::uint32_t offset) {
  std::uint32_t* index = nullptr;
  if (field < kDirectLimit) {
    // The vector at least doubles, so fields 1, 2, 3... cause few resizes; fields from 65536
    // upward go to the hash map.
    if (field >= direct_.size()) direct_.resize(std::max<std::size_t>(field + 1, direct_.size() * 2), 0);
    index = &direct_[field];
  } else {
    index = &far_[field];
  }
  // Stored indexes are the position plus one, so 0 means absent. Writing a field twice keeps its
  // first slot and takes the later offset.
  if (*index != 0) {
    entries_[*index - 1].second = offset;
  } else {
    entries_.emplace_back(field, offset);
    *index = static_cast<std::uint32_t>(entries_.size());
  }
}

const std::uint32_t* CSerializer::CFieldTable::Find(std::uint32_t field) const {
  std::uint32_t index = 0;
  if (field < kDirectLimit) {
    if (field < direct_.size()) index = direct_[field];
  } else if (auto it = far_.find(field); it != far_.end()) {
    index = it->second;
  }
  return index ? &entries_[index - 1].second : nullptr;
}

void CSerializer::CFieldTable::Clear() {
  for (const auto& [field, offset] : entries_) {
    if (field < kDirectLimit) direct_[field] = 0;
  }
  far_.clear();
  entries_.clear();
}

CSerializer::~CSerializer() = default;

void CSerializer::Reset() {
  stream_.Clear();
  table_.Clear();
  completed_ = false;
}

void CSerializer::Complete() {
  if (completed_) return;
  completed_ = true;
  if (!numbered_ || stream_.GetLength() == 0) return;
  const auto count = static_cast<std::uint32_t>(table_.Size());
  // Offsets are shifted past the table placed in front: with 3 fields the head is 4 + 24 = 28
  // bytes, so body offset 0 is stored as 28.
  const std::uint32_t shift = 4 + 8 * count;
  CBinaryStream head;
  head.Write(&count, 4);
  for (const auto& [field, offset] : table_.Entries()) {
    const std::uint32_t pair[2] = {field, offset + shift};
    head.Write(pair, sizeof pair);
  }
  stream_.Append(head, true);
}

std::span<const std::uint8_t> CSerializer::Finish() {
  Complete();
  const CBinaryStream::CMemoryInfo* block = stream_.Flatten();
  if (!block) return {};
  return {block->data, block->size};
}

void CSerializer::SetRecord(const void* bytes, std::uint32_t length) {
  Reset();
  completed_ = true;
  stream_.SetData(bytes, length);
  if (!numbered_) return;
  std::uint32_t count = 0;
  ReadRaw(count);
  // Stops once fewer than 8 bytes remain, so a count larger than the data cannot read past it.
  for (std::uint32_t i = 0; i < count && stream_.GetRemaining() >= 8; ++i) {
    std::uint32_t field = 0, offset = 0;
    ReadRaw(field);
    ReadRaw(offset);
    table_.Set(field, offset);
  }
}

void CSerializer::WriteText(std::string_view text) {
  WriteRaw(static_cast<std::uint32_t>(text.size()));
  stream_.Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

void CSerializer::ReadText(std::string& text) {
  std::uint32_t length = 0;
  ReadRaw(length);
  // A zero or oversized length gives an empty text and consumes only the length word.
  if (length == 0 || length > stream_.GetRemaining()) {
    text.clear();
    return;
  }
  text.resize(length);
  stream_.Read(text.data(), length);
}

std::uint32_t CSerializer::ReadCount() {
  std::uint32_t count = 0;
  ReadRaw(count);
  return count > stream_.GetRemaining() ? 0 : count;
}

CSerializer& CSerializer::Child() {
  if (!child_) child_ = std::make_unique<CSerializer>(true);
  return *child_;
}

void CSerializer::AppendChild() {
  CSerializer& child = Child();
  child.Complete();
  WriteRaw(child.stream_.GetLength());
  stream_.Append(child.stream_, false);
}

CSerializer& CSerializer::ReadChild() {
  std::uint32_t length = 0;
  ReadRaw(length);
  CSerializer& child = Child();
  if (length == 0 || length > stream_.GetRemaining()) {
    child.SetRecord(nullptr, 0);
    return child;
  }
  // The child reads from childBytes_, so the next ReadChild overwrites the bytes an earlier child
  // record was read from.
  childBytes_.resize(length);
  stream_.Read(childBytes_.data(), length);
  child.SetRecord(childBytes_.data(), length);
  return child;
}

void CSerializer::WriteObject(const ISerializable* object) {
  Child().Reset();
  if (object) object->Save(*child_);
  AppendChild();
}

void CSerializer::ReadObject(ISerializable* object) {
  CSerializer& child = ReadChild();
  if (object) object->Load(child);
}

void CSerializer::WriteExtension(const std::any& value) {
  CSerializer& child = Child();
  child.Reset();
  bool handled = false;
  for (const auto& extension : Extensions()) {
    if (extension->Save(child, value)) {
      handled = true;
      break;
    }
    // A failed extension's partial output is discarded before the next one is tried. If none
    // handles the value, an empty nested record is still written, which keeps the reader in step.
    child.Reset();
  }
  if (!handled) child.Reset();
  AppendChild();
}

void CSerializer::ReadExtension(std::any& value) {
  CSerializer& child = ReadChild();
  for (const auto& extension : Extensions()) {
    if (extension->Load(child, value)) break;
  }
}

}  // namespace virelle
