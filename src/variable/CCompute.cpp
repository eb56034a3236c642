#include "variable/CCompute.h"

#include <algorithm>
#include <array>
#include <climits>

#include "system/Charset.h"

namespace virelle {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Precedence level of each operator, 1 binding tightest.
constexpr int kLevel[] = {1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6};

// Characters that may end a name or start an operator; every other ASCII byte simply
// continues a name.
constexpr std::array<bool, 256> kNameSpecial = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view(" \t\r\n()*/%+-<>&|=!")) table[c] = true;
  for (int c = 0x80; c < 0x100; ++c) table[c] = true;  // multibyte: measured by the character set
  return table;
}();

std::int32_t Wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

CCompute::CCompute() : nameSpecial_(kNameSpecial) {}

void CCompute::AddQuote(std::uint8_t quote) {
  quotes_.insert(quote);
  isQuote_[quote] = true;
  nameSpecial_[quote] = true;
}

void CCompute::ClearQuotes() {
  quotes_.clear();
  isQuote_.fill(false);
  nameSpecial_ = kNameSpecial;
}

inline CVariant* CCompute::NewTemporary() {
  if (usedTemporaries_ == temporaries_.size()) temporaries_.push_back(std::make_unique<CVariant>());
  return temporaries_[usedTemporaries_++].get();  // every caller sets its value
}

void CCompute::FreeTemporaries() {
  usedTemporaries_ = 0;
  // Pooled variants are kept for the next evaluation unless one expression needed very many.
  if (temporaries_.size() > 1024) temporaries_.resize(1024);
}

inline CCompute::EOperator CCompute::OperatorAt(const char* p, const char* end, int& length) {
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

CVariant* CCompute::Evaluate(const char*& cursor, const char* end) { return EvaluateList(cursor, end, 0); }

std::string CCompute::Compute(std::string_view expression) {
  const char* p = expression.data();
  CVariant* result = Evaluate(p, p + expression.size());
  std::string text = result ? result->GetString() : std::string();
  FreeTemporaries();
  return text;
}

// One pass: operands and operators are read left to right and combined as soon as
// precedence allows (an operator first applies every pending operator of the same or a
// tighter level to its left), which gives the same result as applying the levels one
// after another, left to right within each.
CVariant* CCompute::EvaluateList(const char*& p, const char* end, int depth) {
  const std::size_t valuesBase = values_.size();
  const std::size_t operatorsBase = operators_.size();
  bool expectOperand = true;   // nothing yet, or an operator was read last
  EOperator sign = OP_NONE;    // a "+" or "-" read where an operand was expected
  auto fail = [&]() -> CVariant* {
    values_.resize(valuesBase);
    operators_.resize(operatorsBase);
    return nullptr;
  };
  auto reduce = [&] {
    CVariant* right = values_.back();
    values_.pop_back();
    values_.back() = Apply(operators_.back(), *values_.back(), *right);
    operators_.pop_back();
  };
  // An operand is accepted only where one is expected, and a pending sign belongs to
  // numbers only.
  auto pushOperand = [&](CVariant* operand) {
    if (!expectOperand || sign != OP_NONE) return false;
    values_.push_back(operand);
    expectOperand = false;
    return true;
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
      if (!nested || !pushOperand(nested)) return fail();
      continue;
    }
    if (IsDigit(c)) {
      // As strtol with a 32-bit long: out-of-range values saturate.
      constexpr std::int64_t kLimit = std::int64_t{INT_MAX} + 1;
      std::int64_t magnitude = 0;
      if (c == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; p < end && IsHexDigit(*p); ++p) magnitude = std::min(magnitude * 16 + HexValue(*p), kLimit);
      } else {
        for (; p < end && IsDigit(*p); ++p) magnitude = std::min(magnitude * 10 + (*p - '0'), kLimit);
      }
      // A sign operator standing first or after another operator belongs to the number.
      const bool negative = sign == OP_SUB;
      sign = OP_NONE;
      CVariant* number = NewTemporary();
      number->SetInt(static_cast<int>(negative ? -magnitude : std::min(magnitude, std::int64_t{INT_MAX})));
      if (!pushOperand(number)) return fail();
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
      if (!pushOperand(literal)) return fail();
      continue;
    }
    int length = 0;
    const EOperator op = OperatorAt(p, end, length);
    if (op != OP_NONE) {
      p += length;
      if (expectOperand) {
        // Only a sign may stand here, and only one; it must be followed by a number.
        if ((op != OP_ADD && op != OP_SUB) || sign != OP_NONE) return fail();
        sign = op;
        continue;
      }
      while (operators_.size() > operatorsBase && kLevel[operators_.back()] <= kLevel[op]) reduce();
      operators_.push_back(op);
      expectOperand = true;
      continue;
    }
    // A name; it is a slice of the input unless "(...)" is spliced into it.
    const char* start = p;
    while (p < end && !nameSpecial_[static_cast<std::uint8_t>(*p)]) ++p;
    std::string spliced;
    bool splicing = false;
    while (p < end) {
      const char d = *p;
      if (!nameSpecial_[static_cast<std::uint8_t>(d)]) {
        if (splicing) spliced += d;
        ++p;
        continue;
      }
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
    if (!variable || !pushOperand(variable)) return fail();
  }

  // Empty, or ending in an operator or a sign: no result.
  if (expectOperand) return fail();
  while (operators_.size() > operatorsBase) reduce();
  CVariant* result = values_.back();
  values_.resize(valuesBase);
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
