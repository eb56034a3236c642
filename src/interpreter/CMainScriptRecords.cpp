// Record layouts of the interpreter's serializable parts.
#include "interpreter/CMainScript.h"
#include "save/CSerializer.h"

namespace virelle {

// When IsWaitingForSomething() holds, record 1 gets 0 and record 2 gets the current state;
// otherwise record 1 gets the state and record 2 gets previousState. Load reads record 5 into
// deadline, but Save writes no record 5.
void CMainScript::CCaret::Save(CSerializer& serializer) const {
  const bool waiting = IsWaitingForSomething();
  serializer.Write(std::int32_t(waiting ? 0 : state), 1);
  serializer.Write(std::int32_t(waiting ? state : previousState), 2);
  serializer.Write(file, 3);
  serializer.Write(index, 4);
  serializer.Write(pending, 6);
  serializer.Write(clickInput, 7);
}

void CMainScript::CCaret::Load(CSerializer& serializer) {
  // The state fields travel through a std::int32_t temporary because records 1 and 2 are stored as
  // int32. The temporary starts from the current field, so Read receives that value.
  std::int32_t value = state;
  serializer.Read(value, 1);
  state = value;
  value = previousState;
  serializer.Read(value, 2);
  previousState = value;
  serializer.Read(file, 3);
  serializer.Read(index, 4);
  serializer.Read(deadline, 5);
  serializer.Read(pending, 6);
  serializer.Read(clickInput, 7);
}

// The key configuration is a single record, number 1, holding Keys(). Load reads back into the
// same Keys() object.
void CMainScript::CKelKeyConfig::Save(CSerializer& serializer) const { serializer.Write(Keys(), 1); }

void CMainScript::CKelKeyConfig::Load(CSerializer& serializer) { serializer.Read(Keys(), 1); }

}  // namespace virelle
