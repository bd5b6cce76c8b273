/*
 * Serves the "file" scheme for the processor. GetAll reads a whole file within the engine's read
 * scope and keeps its bytes until FreeMemory releases them, while Open, Put, Get and Close work on
 * write streams kept by handle. Before any open, LocalPathOfRest takes the path from the URI's
 * rest, and the result is made an OS path.
 */
#include "TFileProxy.h"

#include <climits>

#include "PathRules.h"
#include "TParsedInputCache.h"
#include "TReadScope.h"
#include "TSablotEngine.h"
#include "sabutils.h"

TFileProxy::~TFileProxy() = default;  // the stream owners close what is still open

std::string TFileProxy::LocalPathOfRest(const std::string& rest) {
    const size_t marker = rest.find("://");
    if (marker != std::string::npos) return rest.substr(marker + 3);
    // A rest of two characters or fewer gives an empty path.
    return rest.size() > 2 ? rest.substr(2) : std::string();
}

int TFileProxy::GetAll(const char*, const char* rest, char*& buffer, int& byteCount) {
    const std::string path = ToOsPath(LocalPathOfRest(TextOf(rest)));
    const TReadScope* scope = Engine() != nullptr ? Engine()->ReadScope() : nullptr;
    const TOpenedFile file = TReadScope::OpenWithin(scope, path);
    // Only a refusal by the scope is reported here; a file that is missing or cannot be read gives
    // 1 without a message from this method.
    if (file.Fault == TReadFault::Refused && scope != nullptr) {
        Engine()->LogMessage(MH_LEVEL_ERROR, "XSLTEngine", scope->RefusalText(path));
        return 1;
    }
    // The read is recorded under the identity taken from the open handle, not from the path alone.
    if (file && Engine() != nullptr) Engine()->FileReads().NoteRead(path, IdentityOfOpenFile(file.File.Get()));
    TReadFault fault = TReadFault::None;
    std::optional<std::string> bytes = ReadOpenedFile(file, INT_MAX, fault);
    if (!bytes) return 1;
    // A list keeps each string in place when others are added or erased, so buffers already handed
    // out stay valid.
    Content.push_back(std::move(*bytes));
    buffer = Content.back().data();
    byteCount = static_cast<int>(Content.back().size());
    return 0;
}

int TFileProxy::FreeMemory(char* buffer) {
    for (auto it = Content.begin(); it != Content.end(); ++it) {
        // Buffers are matched by address; a buffer not delivered by GetAll, or one already freed,
        // gives 1.
        if (it->data() == buffer) {
            Content.erase(it);
            return 0;
        }
    }
    return 1;
}

int TFileProxy::Open(const char*, const char* rest, int& handle) {
    handle = 0;
    const std::string path = ToOsPath(LocalPathOfRest(TextOf(rest)));
    TStream stream(std::fopen(path.c_str(), "wb"));
    if (!stream) {
        if (Engine() != nullptr)
            Engine()->LogMessage(MH_LEVEL_ERROR, "XSLTEngine", "Cannot open " + path + " for writing");
        return 1;
    }
    handle = NewHandle();
    // A handle of 0 counts as failure, and the stream is not kept.
    if (handle == 0) return 1;
    Streams.emplace(handle, std::move(stream));
    return 0;
}

int TFileProxy::Get(int handle, char* buffer, int& byteCount) {
    const auto found = Streams.find(handle);
    if (found == Streams.end() || buffer == nullptr || byteCount < 0) return 1;
    std::FILE* file = found->second.get();
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(byteCount), file);
    // The error flag is cleared so that later calls on the handle do not see it.
    if (std::ferror(file)) {
        std::clearerr(file);
        byteCount = 0;
        return 1;
    }
    byteCount = static_cast<int>(read);
    return 0;
}

int TFileProxy::Put(int handle, const char* buffer, int& byteCount) {
    const auto found = Streams.find(handle);
    if (found == Streams.end() || buffer == nullptr || byteCount < 0) return 1;
    const size_t requested = static_cast<size_t>(byteCount);
    const size_t written = std::fwrite(buffer, 1, requested, found->second.get());
    byteCount = static_cast<int>(written);
    // A short write gives 1, with byteCount telling how many bytes did go out.
    return written == requested ? 0 : 1;
}

int TFileProxy::Close(int handle) {
    const auto found = Streams.find(handle);
    if (found == Streams.end()) return 1;
    // The file is taken out of its owner before the entry is erased, so only the fclose below
    // closes it, and its result is returned.
    std::FILE* file = found->second.release();
    Streams.erase(found);
    return std::fclose(file) == 0 ? 0 : 1;
}

bool TFileProxy::HasHandle(int handle) const { return Streams.count(handle) != 0; }
