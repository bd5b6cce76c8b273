/*
 * Reads only the start of book.xml with a libxml2 text reader to get the root element's id and a
 * title. The title is taken from directly under the root, or from inside a depth-one element whose
 * name ends in info. BookTitleOf then picks a book's title from the contents entries, that title
 * and the descriptor's folder. TFileSource feeds the reader from a regular file and stops after 4
 * MiB or when the stop token trips. Either makes the reader fail, and the read loop ends with
 * whatever was found.
 */
#include "BookTitle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <libxml/xmlreader.h>

#include "BookCatalog.h"
#include "XmlOwners.h"

namespace {

// How much of book.xml is read at most in search of the title.
constexpr std::size_t ReadLimit = 4 << 20;

struct TFileSource {
    int Fd = -1;
    std::size_t Read = 0;
    const TStopToken* Stop = nullptr;
    ~TFileSource() {
        if (Fd >= 0) ::close(Fd);
    }
    // Returning -1 tells the reader that the input failed, which ends the read loop.
    static int Next(void* context, char* buffer, int length) {
        auto* source = static_cast<TFileSource*>(context);
        if (source->Stop->Tripped() || source->Read >= ReadLimit) return -1;
        const ssize_t got = ::read(source->Fd, buffer, static_cast<std::size_t>(length < 0 ? 0 : length));
        if (got < 0) return -1;
        source->Read += static_cast<std::size_t>(got);
        return static_cast<int>(got);
    }
};

struct TReaderDeleter {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};

// Whitespace runs become one space; none at the ends.
std::string Collapsed(const xmlChar* text) {
    std::string out;
    bool space = false;
    // Example: "  a \n b " gives "a b". Leading blanks leave space false on empty output, the run
    // between a and b adds one space before b, and the trailing blank is never written.
    for (const char* c = reinterpret_cast<const char*>(text); c != nullptr && *c != '\0'; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += *c;
    }
    return out;
}

std::string LocalName(xmlTextReaderPtr reader) {
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

bool EndsWith(const std::string& text, const char* end) {
    const std::size_t length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

std::string TitleText(xmlTextReaderPtr reader) {
    const XmlChars text(xmlTextReaderReadString(reader));
    return Collapsed(text.get());
}

}  // namespace

TRootTitle ReadRootTitle(const std::string& bookXmlPath, const TStopToken& stop) {
    TRootTitle root;
    // The reader is declared after source and so is destroyed first: it is released before the
    // source's destructor closes the file it reads from.
    auto source = std::make_unique<TFileSource>();
    source->Stop = &stop;
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; fstat then turns away
    // anything but a regular file.
    source->Fd = ::open(bookXmlPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (source->Fd < 0 || ::fstat(source->Fd, &info) != 0 || !S_ISREG(info.st_mode)) return root;
    const std::unique_ptr<xmlTextReader, TReaderDeleter> reader(
        xmlReaderForIO(TFileSource::Next, nullptr, source.get(), bookXmlPath.c_str(), nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    if (!reader) return root;
    int infoDepth = -1;  // the depth of the info element read now
    while (xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const int depth = xmlTextReaderDepth(reader.get());
        // Leaving the info element ends the rule that lets a title sit one level below it.
        if (type == XML_READER_TYPE_END_ELEMENT && depth == infoDepth) infoDepth = -1;
        if (type != XML_READER_TYPE_ELEMENT) continue;
        const std::string name = LocalName(reader.get());
        if (depth == 0) {
            // A plain id attribute is preferred; xml:id is the fallback.
            XmlChars id(xmlTextReaderGetAttribute(reader.get(), BAD_CAST "id"));
            if (!id) id.reset(xmlTextReaderGetAttributeNs(reader.get(), BAD_CAST "id", XML_XML_NAMESPACE));
            if (id) root.Id = reinterpret_cast<const char*>(id.get());
            // An empty root has no children to search.
            if (xmlTextReaderIsEmptyElement(reader.get()) == 1) break;
            continue;
        }
        if (name == "title" && (depth == 1 || depth == infoDepth + 1)) {
            root.Title = TitleText(reader.get());
            break;
        }
        if (depth == 1 && EndsWith(name, "info") && xmlTextReaderIsEmptyElement(reader.get()) != 1) {
            infoDepth = 1;
            continue;
        }
        if (depth == 1 && name != "subtitle" && name != "titleabbrev") break;  // the text has begun
    }
    return root;
}

std::string BookTitleOf(const std::vector<TSearchEntry>& entries, const TRootTitle& root,
                        const std::string& descriptor) {
    // Each rule passes an empty caption or title on to the next one.
    if (!root.Id.empty())
        for (const TSearchEntry& entry : entries)
            if (entry.Id == root.Id && !entry.Caption.empty()) return entry.Caption;
    if (!root.Title.empty()) return root.Title;
    if (!entries.empty() && !entries.front().Caption.empty()) return entries.front().Caption;
    return FolderTitle(descriptor);
}
