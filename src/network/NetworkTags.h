#pragma once
// Registers "httpget", "httppost", "unison" and "file". The result is the
// interpreter's HTTP host: hand it to the services (ScriptServices::http) and
// keep it alive as long as the interpreter.
#include <memory>

#include "network/CKelHttp.h"

namespace virelle {

class CMainScript;

std::shared_ptr<CKelHttp> RegisterNetworkTags(CMainScript& script);

}  // namespace virelle
