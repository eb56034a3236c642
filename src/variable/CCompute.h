#pragma once
// The expression evaluator on top of the variable store.
//
// Grammar, read left to right as alternating operands and operators:
//   number   decimal digits, or "0x"/"0X" and hex digits after a single leading 0
//   sign     "+"/"-" first in the list or after an operator, followed by a number,
//            is folded into that number
//   literal  text between two quote characters, backslash keeps the next character,
//            kept raw (no unescaping); an unterminated literal is dropped
//   (...)    a nested expression as one operand
//   name     any other run of characters up to a blank, ")", an operator or the end;
//            "(...)" inside a name splices the nested result's text into the name;
//            a missing variable is created with the integer 0
// Operators by falling precedence: * / %  |  + -  |  < > <= >=  |  == !=  |  &&  |  ||
// A syntax error gives no result.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "variable/CVariables.h"

namespace virelle {

class CCompute : public CVariables {
 public:
  CCompute();
  ~CCompute() override = default;

  // Evaluates the expression at `cursor` (up to `end`), advancing the cursor past what
  // was read. Returns the result, owned by the store or by the temporaries, or nullptr
  // on a syntax error. Temporaries stay alive until FreeTemporaries or Compute.
  CVariant* Evaluate(const char*& cursor, const char* end);
  // The result's text (empty when there is no result); frees every temporary.
  std::string Compute(std::string_view expression);
  void FreeTemporaries();

  int GetCharset() const { return charset_; }
  void SetCharset(int charset) { charset_ = charset; }

  void AddQuote(std::uint8_t quote);
  void ClearQuotes();
  const std::set<std::uint8_t>& Quotes() const { return quotes_; }

  // Deepest nesting of parentheses accepted; deeper input is a syntax error.
  static constexpr int kMaxDepth = 200;

 private:
  enum EOperator : std::uint8_t { OP_MUL, OP_DIV, OP_MOD, OP_ADD, OP_SUB, OP_LT, OP_GT, OP_LE, OP_GE,
                                  OP_EQ, OP_NE, OP_AND, OP_OR, OP_NONE };

  CVariant* EvaluateList(const char*& p, const char* end, int depth);
  CVariant* Apply(EOperator op, CVariant& left, CVariant& right);
  CVariant* NewTemporary();
  static EOperator OperatorAt(const char* p, const char* end, int& length);

  std::set<std::uint8_t> quotes_;
  std::array<bool, 256> isQuote_{};
  std::array<bool, 256> nameSpecial_{};  // bytes a name scan must look at closely
  int charset_ = 0;
  std::vector<std::unique_ptr<CVariant>> temporaries_;
  std::size_t usedTemporaries_ = 0;
  std::vector<CVariant*> values_;     // operands waiting for their operator, all nesting levels
  std::vector<EOperator> operators_;  // operators waiting for their right operand
};

}  // namespace virelle
