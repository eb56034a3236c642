#include "variable/CCompute.h"

#include <algorithm>
#include <climits>

#include "system/Charset.h"

namespace virelle {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

std::int32_t Wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

void CCompute::AddQuote(std::uint8_t quote) {
  quotes_.insert(quote);
  isQuote_[quote] = true;
}

void CCompute::ClearQuotes() {
  quotes_.clear();
  isQuote_.fill(false);
}

CVariant* CCompute::NewTemporary() {
  if (usedTemporaries_ == temporaries_.size()) temporaries_.push_back(std::make_unique<CVariant>());
  CVariant* v = temporaries_[usedTemporaries_++].get();
  v->SetInt(0);
  return v;
}

void CCompute::FreeTemporaries() {
  usedTemporaries_ = 0;
  // Pooled variants are kept for the next evaluation unless one expression needed very many.
  if (temporaries_.size() > 1024) temporaries_.resize(1024);
}

CCompute::EOperator CCompute::OperatorAt(const char* p, const char* end, int& length) {
  const char c = *p;
  const char n = p + 1 < end ? p[1] : '\0';
  length = 2;
  if (c == '&' && n == '&') return OP_AND;
  if (c == '|' && n == '|') return OP_OR;
  if (c == '=' && n == '=') return OP_EQ;
  if (c == '!' && n == '=') return OP_NE;
  if (c == '<' && n == '=') return OP_LE;
  if (c == '>' && n == '=') return OP_GE;
  length = 1;
  switch (c) {
    case '*': return OP_MUL;
    case '/': return OP_DIV;
    case '%': return OP_MOD;
    case '+': return OP_ADD;
    case '-': return OP_SUB;
    case '<': return OP_LT;
    case '>': return OP_GT;
    default: length = 0; return OP_NONE;
  }
}

bool CCompute::PushOperand(std::size_t base, CVariant* operand) {
  if (items_.size() > base && items_.back().operand != nullptr) return false;  // two operands in a row
  items_.push_back({operand, OP_NONE});
  return true;
}

CVariant* CCompute::Evaluate(const char*& cursor, const char* end) { return EvaluateList(cursor, end, 0); }

std::string CCompute::Compute(std::string_view expression) {
  const char* p = expression.data();
  CVariant* result = Evaluate(p, p + expression.size());
  std::string text = result ? result->GetString() : std::string();
  FreeTemporaries();
  return text;
}

CVariant* CCompute::EvaluateList(const char*& p, const char* end, int depth) {
  const std::size_t base = items_.size();
  auto fail = [&]() -> CVariant* {
    items_.resize(base);
    return nullptr;
  };
  if (depth > kMaxDepth) return fail();

  while (p < end) {
    const char c = *p;
    if (IsBlank(c)) {
      ++p;
      continue;
    }
    if (c == ')') {
      ++p;
      break;
    }
    if (c == '(') {
      ++p;
      CVariant* nested = EvaluateList(p, end, depth + 1);
      if (!nested || !PushOperand(base, nested)) return fail();
      continue;
    }
    if (IsDigit(c)) {
      int radix = 10;
      const char* q = p + 1;
      if (c == '0' && q < end && (*q == 'x' || *q == 'X')) {
        radix = 16;
        ++q;
      }
      std::int64_t magnitude = 0;
      for (const char* d = radix == 16 ? q : p; d < end && (radix == 16 ? IsHexDigit(*d) : IsDigit(*d)); ++d) {
        magnitude = magnitude * radix + HexValue(*d);
        if (magnitude > std::int64_t{INT_MAX} + 1) magnitude = std::int64_t{INT_MAX} + 1;
        q = d + 1;
      }
      p = q;
      // A sign operator standing first or after another operator belongs to the number.
      bool negative = false;
      const std::size_t n = items_.size() - base;
      if (n >= 1 && items_.back().operand == nullptr &&
          (items_.back().op == OP_ADD || items_.back().op == OP_SUB) &&
          (n == 1 || items_[items_.size() - 2].operand == nullptr)) {
        negative = items_.back().op == OP_SUB;
        items_.pop_back();
      }
      // As strtol with a 32-bit long: out-of-range values saturate.
      std::int64_t value = negative ? -magnitude : magnitude;
      if (value > INT_MAX) value = INT_MAX;
      CVariant* number = NewTemporary();
      number->SetInt(static_cast<int>(value));
      if (!PushOperand(base, number)) return fail();
      continue;
    }
    if (isQuote_[static_cast<std::uint8_t>(c)]) {
      const char* q = p + 1;
      while (q < end && !isQuote_[static_cast<std::uint8_t>(*q)]) {
        std::size_t step = *q == '\\' ? 2 : CharLength(static_cast<std::uint8_t>(*q), charset_);
        q += std::min(step, static_cast<std::size_t>(end - q));
      }
      if (q >= end) {  // unterminated: the literal is dropped
        p = end;
        break;
      }
      CVariant* literal = NewTemporary();
      literal->SetString(std::string_view(p + 1, static_cast<std::size_t>(q - p - 1)));
      p = q + 1;
      if (!PushOperand(base, literal)) return fail();
      continue;
    }
    int length = 0;
    const EOperator op = OperatorAt(p, end, length);
    if (op != OP_NONE) {
      items_.push_back({nullptr, op});
      p += length;
      continue;
    }
    // A name; it is a slice of the input unless "(...)" is spliced into it.
    const char* start = p;
    std::string spliced;
    bool splicing = false;
    while (p < end) {
      const char d = *p;
      if (IsBlank(d) || d == ')' || (OperatorAt(p, end, length), length != 0)) break;
      if (isQuote_[static_cast<std::uint8_t>(d)]) return fail();
      if (d == '(') {
        if (!splicing) spliced.assign(start, p);
        splicing = true;
        ++p;
        CVariant* part = EvaluateList(p, end, depth + 1);
        if (!part) return fail();
        spliced += part->GetString();
        continue;
      }
      std::size_t size = CharLength(static_cast<std::uint8_t>(d), charset_);
      if (size > static_cast<std::size_t>(end - p)) size = static_cast<std::size_t>(end - p);
      if (splicing) spliced.append(p, size);
      p += size;
    }
    const std::string_view name = splicing ? std::string_view(spliced) : std::string_view(start, static_cast<std::size_t>(p - start));
    CVariant* variable = Find(name);
    if (!variable) {
      SetInt(name, 0);
      variable = Find(name);
    }
    if (!variable || !PushOperand(base, variable)) return fail();
  }

  // The list must alternate operand, operator, operand ... and end with an operand.
  const std::size_t count = items_.size() - base;
  if (count == 0 || count % 2 == 0) return fail();
  for (std::size_t i = 0; i < count; ++i) {
    if ((items_[base + i].operand != nullptr) != (i % 2 == 0)) return fail();
  }

  static constexpr int kLevel[] = {1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6};
  for (int level = 1; level <= 6 && items_.size() - base > 1; ++level) {
    std::size_t out = base + 1;  // items before `out` are final for this pass
    for (std::size_t i = base + 1; i < items_.size(); i += 2) {
      const Item& item = items_[i];
      if (kLevel[item.op] == level) {
        items_[out - 1].operand = Apply(item.op, *items_[out - 1].operand, *items_[i + 1].operand);
      } else {
        items_[out] = item;
        items_[out + 1] = items_[i + 1];
        out += 2;
      }
    }
    items_.resize(out);
  }
  CVariant* result = items_[base].operand;
  items_.resize(base);
  return result;
}

CVariant* CCompute::Apply(EOperator op, CVariant& left, CVariant& right) {
  CVariant* result = NewTemporary();
  switch (op) {
    case OP_ADD:
      if (left.IsNumber() && right.IsNumber()) {
        result->SetInt(Wrap(std::int64_t{left.GetInt()} + right.GetInt()));
      } else {
        std::string text;
        text.reserve(left.GetString().size() + right.GetString().size());
        text += left.GetString();
        text += right.GetString();
        result->SetString(text);
      }
      return result;
    case OP_EQ:
    case OP_NE: {
      const bool equal = (!left.IsString() && !right.IsString()) ? left.GetInt() == right.GetInt()
                                                                 : left.GetString() == right.GetString();
      result->SetInt((op == OP_EQ) == equal ? 1 : 0);
      return result;
    }
    default:
      break;
  }
  const std::int32_t a = left.GetInt();
  const std::int32_t b = right.GetInt();
  std::int32_t value = 0;
  switch (op) {
    case OP_MUL: value = Wrap(std::int64_t{a} * b); break;
    case OP_DIV: value = b == 0 ? 0 : Wrap(std::int64_t{a} / b); break;
    case OP_MOD: value = b == 0 ? 0 : static_cast<std::int32_t>(std::int64_t{a} % b); break;
    case OP_SUB: value = Wrap(std::int64_t{a} - b); break;
    case OP_LT: value = a < b; break;
    case OP_GT: value = a > b; break;
    case OP_LE: value = a <= b; break;
    case OP_GE: value = a >= b; break;
    case OP_AND: value = a != 0 && b != 0; break;
    case OP_OR: value = a != 0 || b != 0; break;
    default: break;
  }
  result->SetInt(value);
  return result;
}

}  // namespace virelle
