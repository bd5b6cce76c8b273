/*
 * Wraps one sablot situation and processor behind TSablotApi, with this engine registered as user
 * data for both the message handler and the scheme handler. Parameters and scheme bases are kept
 * as "key=value" strings and pushed to the processor only around a run: PrepareBases and
 * PrepareParams before it, ClearBases after it. Handler failures raise CallbackFailed, which
 * ReportCallbackFailure turns into a failed run or result. The engine owns one file proxy and
 * lists other scheme proxies it does not own. GetAllProxies remembers which proxy produced each
 * get-all buffer until that buffer is claimed.
 */
#include "TSablotEngine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "SablotInternals.h"
#include "TCustomSchemeProxy.h"
#include "TextRules.h"
#include "sabutils.h"
#include "shandler.h"

namespace {

// Module name put on every message the engine logs itself.
const char* const EngineModule = "XSLTEngine";

// Called inside a catch block: the error of the operation, naming it and keeping the cause.
[[noreturn]] void RethrowFor(const std::string& operation) {
    throw std::runtime_error(operation + ": " + CaughtErrorText());
}

}  // namespace

// A default engine forwards through the shared stateless TSablotApi object.
TSablotEngine::TSablotEngine() : TSablotEngine(TSablotApi::Default()) {}

// The api is held by reference, so it must outlive the engine.
TSablotEngine::TSablotEngine(TSablotApi& api) : Api(api) {
    FFileProxy = std::make_unique<TFileProxy>();
    // The proxy's back reference is set before any handler is registered, so scheme callbacks made
    // during construction already find the engine.
    FFileProxy->SetEngine(this);
    // The record is registered by address, and the destructor unregisters that same address, so it
    // lives as a member for the engine's whole life.
    MessageRecord = {MessageHandlerMakeCode, MessageHandlerLog, MessageHandlerError};
    // Statuses returned here are not tested; only a call that throws aborts construction.
    try {
        Api.CreateSituation(&Situation);
        Api.CreateProcessorForSituation(Situation, &FProcessor);
        Api.RegHandler(FProcessor, HLR_MESSAGE, &MessageRecord, this);
        InitSchemeHandler();
    } catch (...) {
        FFileProxy.reset();  // while the proxy list it detaches from still exists
        try {
            // Processor before situation, the same order as the destructor, each only attempted
            // and any error ignored before the original exception goes on.
            Api.DestroyProcessor(FProcessor);
            Api.DestroySituation(Situation);
        } catch (...) {
        }
        throw;
    }
}

TSablotEngine::~TSablotEngine() {
    try {
        // Both handlers are unregistered before the processor goes, and every exception is
        // swallowed because a destructor must not throw.
        Api.UnregHandler(FProcessor, HLR_MESSAGE, &MessageRecord, this);
        Api.UnregHandler(FProcessor, HLR_SCHEME, &SchemeRecord, this);
        Api.DestroyProcessor(FProcessor);
        Api.DestroySituation(Situation);
    } catch (...) {
        // nothing sensible is left to do while the engine goes
    }
    // The owned file proxy goes only after the processor, so no scheme call made while tearing the
    // processor down can reach a freed proxy.
    FFileProxy.reset();
    // Proxies the engine does not own must not keep a reference to it.
    for (TCustomSchemeProxy* proxy : Proxies)
        proxy->FEngine = nullptr;
}

void TSablotEngine::InitSchemeHandler() {
    // Six scheme callbacks, with the engine passed as user data at registration, as for messages.
    SchemeRecord = {SchemeGetAll, SchemeFreeMemory, SchemeOpen, SchemeGet, SchemePut, SchemeClose};
    try {
        Api.RegHandler(FProcessor, HLR_SCHEME, &SchemeRecord, this);
    } catch (...) {
        RethrowFor("TSablotEngine.InitSchemeHandler");
    }
}

void TSablotEngine::SetDefaultBase(const std::string& value) {
    FDefaultBase = value;
    // The default base is stored and sent to the processor at once, not deferred to the next run
    // like the scheme bases.
    Api.SetBase(FProcessor, value.c_str());
}

void TSablotEngine::SetInputCache(TParsedInputCache* cache) { Api.SetInputCache(FProcessor, cache); }

void TSablotEngine::SetStopToken(const TStopToken& token) { Api.SetStopToken(FProcessor, &token); }

bool TSablotEngine::KeptInputUsed() const {
    int kept = 0;
    // A failing call counts as "not kept", the same as a zero flag.
    return Api.LastRunKeptInput(FProcessor, &kept) == 0 && kept != 0;
}

void TSablotEngine::SetReadScope(std::shared_ptr<const TReadScope> scope) {
    FReadScope = std::move(scope);
    // The engine keeps shared ownership, so the raw pointer given to the processor stays valid
    // until the next SetReadScope replaces it.
    Api.SetReadScope(FProcessor, FReadScope.get());
}

void TSablotEngine::NameArgSource(const std::string& argUri, const std::string& sourceUri) {
    // An empty source URI removes the mapping instead of storing an empty one.
    if (sourceUri.empty())
        ArgSources.erase(argUri);
    else
        ArgSources[argUri] = sourceUri;
}

const std::string* TSablotEngine::ArgSourceOf(const std::string& uri) const {
    const auto found = ArgSources.find(uri);
    // The pointer refers into the map and is valid only until the entry for that URI is changed or
    // erased.
    return found != ArgSources.end() ? &found->second : nullptr;
}

bool TSablotEngine::AddArgBuffer(const std::string& name, const std::string& buffer) {
    try {
        // A nonzero status returns false; an exception is rethrown as a runtime_error naming this
        // method.
        return Api.AddArgBuffer(Situation, FProcessor, name.c_str(), buffer.c_str()) == 0;
    } catch (...) {
        RethrowFor("TSablotEngine.AddArgBuffer");
    }
}

bool TSablotEngine::SetArgPlaces(const std::string& name, const TTextPlaces& places) {
    return Api.SetArgBufferPlaces(FProcessor, name.c_str(), &places) == 0;
}

void TSablotEngine::SetMemoryBudget(std::size_t bytes) { Api.SetMemoryBudget(FProcessor, bytes); }

// Runs on the URIs already stored in the engine.
bool TSablotEngine::Run() { return RunProcessorGen(StyleURI, InputUri, OutputUri); }

bool TSablotEngine::RunProcessorGen(const std::string& sheet, const std::string& input, const std::string& output) {
    // All three flags are reset first so they describe this run only.
    CallbackFailed = false;
    LastRunStopped = false;
    LastRunOverBudget = false;
    bool result = false;
    try {
        // Bases are set before the argument check; if that check throws, the catch below still
        // clears them.
        PrepareBases();
        // Checked before the parameters go over: the processor keeps them until a run
        // consumes them, so a run that never starts would pass them on to the next one.
        if (sheet.empty() || input.empty() || output.empty())
            throw std::runtime_error("RunProcessorGen : Missing file argument");
        PrepareParams();
        const int status = Api.RunProcessorGen(Situation, FProcessor, sheet.c_str(), input.c_str(), output.c_str());
        // A stop and an exhausted budget are told apart from other failures so callers can say why
        // the run gave no result.
        LastRunStopped = status == SABLOT_STOPPED;
        LastRunOverBudget = status == SABLOT_OVER_BUDGET;
        result = status == SABLOT_OK;
        // An event handler that failed at any point of the run (before the processor, inside
        // it, or while the bases are reset) fails the run.
        if (ReportCallbackFailure()) result = false;
        // After a failure, the processor error and any partial result arguments are cleared so a
        // later GetResultArg cannot pick up a half-made result.
        if (!result) {
            ClearError();
            Api.FreeResultArgs(FProcessor);
        }
        // Bases apply only while a run is in progress; they are removed again after every run,
        // whether it succeeded or not.
        ClearBases();
    } catch (const std::exception& error) {
        // Only std::exception is caught here; the message goes through the same error handler as
        // the processor's own messages.
        LogMessage(MH_LEVEL_ERROR, EngineModule, error.what());
        ClearBases();
        result = false;
    }
    // A second check catches handler failures raised by the catch block's own logging or by
    // ClearBases. Result arguments are then freed even after a successful status.
    if (ReportCallbackFailure()) {
        result = false;
        Api.FreeResultArgs(FProcessor);
    }
    return result;
}

// Sets the bases like a run but sends no parameters and skips the missing-argument check; on
// failure result arguments are not freed, only the error is cleared.
bool TSablotEngine::PrepareKeys(const std::string& sheet, const std::string& input) {
    CallbackFailed = false;
    LastRunStopped = false;
    LastRunOverBudget = false;
    bool result = false;
    try {
        PrepareBases();
        const int status = Api.PrepareKeys(Situation, FProcessor, sheet.c_str(), input.c_str());
        LastRunStopped = status == SABLOT_STOPPED;
        LastRunOverBudget = status == SABLOT_OVER_BUDGET;
        result = status == SABLOT_OK;
        if (!result) ClearError();
        ClearBases();
    } catch (const std::exception& error) {
        LogMessage(MH_LEVEL_ERROR, EngineModule, error.what());
        ClearBases();
    }
    // A handler failure overrides a successful status, and it is checked last so it also covers
    // the logging done in the catch block.
    return !ReportCallbackFailure() && result;
}

bool TSablotEngine::ReportCallbackFailure() {
    if (!CallbackFailed) return false;
    LogMessage(MH_LEVEL_ERROR, EngineModule, "Error in the MessageHandlerError callback function");
    CallbackFailed = false;  // the line above may have failed in the same handler again
    return true;
}

// Cleared first so that every failing path leaves the text empty.
bool TSablotEngine::GetResultArg(const std::string& uri, std::string& text) {
    CallbackFailed = false;
    text.clear();
    char* value = nullptr;
    bool ok = false;
    try {
        if (Api.GetResultArg(FProcessor, uri.c_str(), &value) == 0 && value != nullptr) {
            size_t size = 0;  // the result may hold zero bytes
            // If the size query fails, strlen is used instead, which stops at the first zero byte:
            // a result "ab\0c" gives 4 bytes with the query but 2 without it.
            if (Api.GetResultArgInfo(FProcessor, uri.c_str(), &size, nullptr) != 0) size = std::strlen(value);
            text.assign(value, size);
            ok = true;
        }
    } catch (...) {
        ok = false;
        LogMessage(MH_LEVEL_ERROR, EngineModule, "TSablotEngine.GetResultArg: " + CaughtErrorText());
    }
    if (value != nullptr) {  // handed back also when copying it failed
        try {
            Api.Free(value);
        } catch (...) {
            ok = false;
            LogMessage(MH_LEVEL_ERROR, EngineModule, "TSablotEngine.GetResultArg: " + CaughtErrorText());
        }
    }
    // Every failed fetch also leaves a debug note, in addition to any error logged above.
    if (!ok) LogMessage(MH_LEVEL_DEBUG, EngineModule, "try to get an unknown output ?");
    // A handler failure discards the text even when the fetch itself succeeded.
    if (ReportCallbackFailure()) {
        text.clear();
        return false;
    }
    return ok;
}

std::string TSablotEngine::ResultEncoding(const std::string& uri) const {
    const char* encoding = nullptr;
    // Falls back to "UTF-8" when the query fails or the processor reports no encoding.
    if (Api.GetResultArgInfo(FProcessor, uri.c_str(), nullptr, &encoding) != 0 || encoding == nullptr) return "UTF-8";
    return encoding;
}

void TSablotEngine::AddParam(const std::string& name, const std::string& value) {
    // Stored as "name=value" and split back by SplitKeyValue in PrepareParams and RemoveParam;
    // adding a name twice keeps both entries.
    FParams.push_back(name + "=" + value);
}

void TSablotEngine::AddBase(const std::string& scheme, const std::string& base) {
    // Kept in the same "scheme=base" form; it reaches the processor only in PrepareBases.
    FBases.push_back(scheme + "=" + base);
}

// Only the first entry with that name is removed, so a name added twice needs two calls.
void TSablotEngine::RemoveParam(const std::string& name) {
    for (auto it = FParams.begin(); it != FParams.end(); ++it) {
        std::string key, value;
        SplitKeyValue(*it, key, value);
        if (key == name) {
            FParams.erase(it);
            return;
        }
    }
}

// Besides dropping the first entry for the scheme, the base is emptied in the processor at once
// rather than at the next ClearBases.
void TSablotEngine::RemoveBase(const std::string& scheme) {
    for (auto it = FBases.begin(); it != FBases.end(); ++it) {
        std::string key, base;
        SplitKeyValue(*it, key, base);
        if (key != scheme) continue;
        FBases.erase(it);
        if (Api.SetBaseForScheme(FProcessor, scheme.c_str(), "") != 0)
            LogMessage(MH_LEVEL_ERROR, EngineModule, "Cannot remove base for " + scheme + " : " + base);
        return;
    }
}

// A scheme the processor refuses is logged and the rest are still set; only an exception stops the
// loop, and it is rethrown with this method's name.
void TSablotEngine::PrepareBases() {
    try {
        for (const std::string& entry : FBases) {
            std::string scheme, base;
            SplitKeyValue(entry, scheme, base);
            if (Api.SetBaseForScheme(FProcessor, scheme.c_str(), base.c_str()) != 0)
                LogMessage(MH_LEVEL_ERROR, EngineModule, "Cannot set scheme base for " + scheme + " : " + base);
        }
    } catch (...) {
        RethrowFor("TSablotEngine.PrepareBases error");
    }
}

void TSablotEngine::PrepareParams() {
    for (const std::string& entry : FParams) {
        std::string name, value;
        SplitKeyValue(entry, name, value);
        // One parameter that cannot be handed over does not stop the others; it is reported.
        try {
            if (Api.AddParam(Situation, FProcessor, name.c_str(), value.c_str()) != 0)
                LogMessage(MH_LEVEL_ERROR, EngineModule, "Cannot add param " + name);
        } catch (...) {
            LogMessage(MH_LEVEL_ERROR, EngineModule,
                       "TSablotEngine.PrepareParams with " + name + "=" + value + ": " + CaughtErrorText());
        }
    }
}

// Each base is emptied by passing "", which leaves FBases itself unchanged for the next run.
void TSablotEngine::ClearBases() {
    try {
        for (const std::string& entry : FBases) {
            std::string scheme, base;
            SplitKeyValue(entry, scheme, base);
            if (Api.SetBaseForScheme(FProcessor, scheme.c_str(), "") != 0)
                LogMessage(MH_LEVEL_ERROR, EngineModule, "Cannot clear base for " + scheme + " : ");
        }
    } catch (...) {
        RethrowFor("TSablotEngine.SetBaseForScheme error");
    }
}

// Clears the processor's error and then the situation's; an exception from either is rethrown
// under this method's name.
void TSablotEngine::ClearError() {
    try {
        Api.ClearError(FProcessor);
        Api.ClearSituation(Situation);
    } catch (...) {
        RethrowFor("TSablotEngine.Clear Error");
    }
}

// Builds the same null-terminated field list the processor hands to MessageHandlerError
// ("module:", "msgtype: ", "code: ", "msg: "), always with code 100, and routes it through that
// callback so engine messages reach the same events.
void TSablotEngine::LogMessage(int level, const std::string& module, const std::string& text) {
    const std::string word = MessageLevelWord(level);
    const std::string moduleEntry = "module:" + module;
    const std::string typeEntry = "msgtype: " + word;
    const std::string codeEntry = "code: 100";
    const std::string msgEntry = "msg: " + text;
    const char* fields[] = {moduleEntry.c_str(), typeEntry.c_str(), codeEntry.c_str(), msgEntry.c_str(), nullptr};
    MessageHandlerError(this, FProcessor, 100, static_cast<MH_LEVEL>(level), fields);
}

// Levels outside the five known ones are ignored, and so is a level whose event has no handler
// set.
void TSablotEngine::DoMsgEvent(int32_t code, int level, TSErrorFields fields) {
    const TSErrorEvent* event = nullptr;
    switch (level) {
        case MH_LEVEL_DEBUG: event = &OnMsgDebug; break;
        case MH_LEVEL_INFO: event = &OnMsgInfo; break;
        case MH_LEVEL_WARN: event = &OnMsgWarning; break;
        case MH_LEVEL_ERROR: event = &OnMsgError; break;
        case MH_LEVEL_CRITICAL: event = &OnMsgCritical; break;
        default: return;
    }
    if (*event) (*event)(*this, code, fields);
}

void TSablotEngine::RegisterProxy(TCustomSchemeProxy* proxy) {
    // A null proxy is ignored; registering the same proxy twice lists it twice.
    if (proxy != nullptr) Proxies.push_back(proxy);
}

void TSablotEngine::UnregisterProxy(TCustomSchemeProxy* proxy) {
    const auto found = std::find(Proxies.begin(), Proxies.end(), proxy);
    if (found != Proxies.end()) Proxies.erase(found);
    // Also forgets get-all buffers noted for this proxy, so TakeGetAllProxy can never return a
    // proxy that has been unregistered.
    for (auto it = GetAllProxies.begin(); it != GetAllProxies.end();)
        it = it->second == proxy ? GetAllProxies.erase(it) : std::next(it);
}

TCustomSchemeProxy* TSablotEngine::GetProxy(int index) const {
    // Any out-of-range index gives null rather than an error.
    if (index < 0 || index >= ProxyCount()) return nullptr;
    return Proxies[static_cast<size_t>(index)];
}

TCustomSchemeProxy* TSablotEngine::FindProxyByHandle(int handle) const {
    // The owned file proxy is asked first, then the registered ones in registration order; the
    // first that owns the handle answers.
    if (FFileProxy && FFileProxy->HasHandle(handle)) return FFileProxy.get();
    for (TCustomSchemeProxy* proxy : Proxies)
        if (proxy->HasHandle(handle)) return proxy;
    return nullptr;
}

// When FBases has a base for scheme, rewrites scheme and rest to the resolved location under that
// base; without a base both stay as they are.
void TSablotEngine::ApplySchemeBase(std::string& scheme, std::string& rest) const {
    std::string base;
    bool found = false;
    for (const std::string& entry : FBases) {
        std::string key;
        SplitKeyValue(entry, key, base);
        if (key == scheme) {
            found = true;
            break;
        }
    }
    if (!found) return;
    // A base without "://" gives an empty scheme, and then rest becomes the whole resolved text.
    const size_t marker = base.find("://");
    const std::string baseScheme = marker == std::string::npos ? std::string() : base.substr(0, marker);
    // Rests arrive as plain text (blanks, any letters, "%"); the URI toolkit takes only
    // escaped URIs, so the rest is escaped on the way in and the result decoded on the way out.
    const std::string escapedRest = EscapeUriText(rest);
    std::string localPath, authority;
    if (baseScheme == "file") {
        std::string query, fragment;
        DecodeFileUri("file:" + escapedRest, localPath, authority, query, fragment);
    } else {
        const size_t slashes = rest.find("//");
        // Outside "file" bases, everything after the first "//" is the path, or else the rest
        // minus its first character: "//a.xml" and "/a.xml" both give "a.xml".
        localPath = slashes != std::string::npos ? rest.substr(slashes + 2) : (rest.empty() ? rest : rest.substr(1));
    }
    std::string resolved;
    ResolveUri(NormaliseUri(base), authority + "/" + EscapeUriText(BackslashesToSlashes(localPath)), resolved);
    // A trailing slash is dropped, so a path that ends in "/" resolves without it.
    if (!resolved.empty() && resolved.back() == '/') resolved.pop_back();
    const size_t restStart = resolved.find("://");
    // Only the part from "://" onward becomes the new rest, unescaped, and the base's scheme
    // replaces the one asked for.
    rest = UnescapeUri(restStart == std::string::npos ? resolved : resolved.substr(restStart));
    scheme = baseScheme;
}

void TSablotEngine::NoteGetAllBuffer(const char* buffer, TCustomSchemeProxy* proxy) {
    // The buffer's address is the key, so the entry can later be claimed with the same pointer the
    // processor returns.
    GetAllProxies.emplace(buffer, proxy);
}

TCustomSchemeProxy* TSablotEngine::TakeGetAllProxy(const char* buffer) {
    const auto found = GetAllProxies.find(buffer);
    if (found == GetAllProxies.end()) return nullptr;
    TCustomSchemeProxy* proxy = found->second;
    // The entry is erased on claim, so each buffer gives back its proxy only once.
    GetAllProxies.erase(found);
    return proxy;
}
