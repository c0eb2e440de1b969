// The parser's reports pass here first: entity texts are counted before libxml2 reads them
// as markup, and every node grows the estimate of what the parse holds.
#include "load/parse_guard.h"

#include <libxml/hash.h>
#include <libxml/valid.h>

#include <cstring>
#include <type_traits>

namespace qvparse {

namespace {

// What libxml2's tree takes for a node, an attribute with its text, a namespace
// declaration (glibc blocks on a 64-bit system, measured against documents of nothing
// else); texts add their bytes.
constexpr std::size_t kNodeBytes = 128;
constexpr std::size_t kAttributeBytes = 240;
constexpr std::size_t kNamespaceBytes = 96;

// Set on each entity of the document once its text was counted: a reference in an
// attribute value asks again every time.
const int kCountedMark = 0;

std::size_t lengthOf(const xmlChar *text) { return text ? std::strlen(reinterpret_cast<const char *>(text)) : 0; }

// An attribute with a default (neither #IMPLIED nor #REQUIRED) is added to every tag of its
// element that lacks it.
bool givesDefault(const xmlAttribute &attribute) {
    return attribute.defaultValue && attribute.def != XML_ATTRIBUTE_IMPLIED && attribute.def != XML_ATTRIBUTE_REQUIRED;
}

void stop(xmlParserCtxtPtr outer, void *ctx) {
    xmlStopParser(outer);
    if (ctx != outer)
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

} // namespace

ParseGuard::ParseGuard(xmlParserCtxtPtr parser, AttributeScan *attributes, ParseBudget *budget)
    : parser_(parser), attributes_(attributes), budget_(budget) {
    if (!parser_ || !parser_->sax || (!attributes_ && !budget_))
        return;
    sax_ = *parser_->sax;
    saved_ = parser_->sax;
    // Only callbacks the context has are wrapped: libxml2 does without the others.
    const auto wrap = [](auto &slot, auto mine) {
        if (slot)
            slot = mine;
    };
    wrap(sax_.startElementNs, startElement);
    if (attributes_)
        wrap(sax_.getEntity, getEntity);
    wrap(sax_.attributeDecl, attributeDecl);
    if (budget_) {
        wrap(sax_.endElementNs, endElement);
        wrap(sax_.characters, characters);
        wrap(sax_.ignorableWhitespace, whitespace);
        wrap(sax_.cdataBlock, cdata);
        wrap(sax_.comment, comment);
        wrap(sax_.processingInstruction, instruction);
        wrap(sax_.reference, reference);
        wrap(sax_.entityDecl, entityDecl);
        wrap(sax_.elementDecl, elementDecl);
        wrap(sax_.notationDecl, notationDecl);
    }
    parser_->sax = &sax_;
}

ParseGuard::~ParseGuard() {
    if (saved_)
        parser_->sax = saved_;
}

// libxml2 parses entity texts with contexts of its own, which share the document's
// handler: the handler is the first member of its guard.
ParseGuard &ParseGuard::of(void *ctx) {
    static_assert(std::is_standard_layout_v<ParseGuard>);
    return *reinterpret_cast<ParseGuard *>(static_cast<xmlParserCtxtPtr>(ctx)->sax);
}

void ParseGuard::grew(void *ctx, std::size_t bytes) {
    if (budget_ && !budget_->grew(bytes))
        stop(parser_, ctx);
}

xmlEntityPtr ParseGuard::getEntity(void *ctx, const xmlChar *name) {
    ParseGuard &guard = of(ctx);
    const xmlEntityPtr entity = guard.saved_->getEntity(ctx, name);
    // Only the document's own entities are marked: the predefined ones are libxml2's,
    // shared by the whole process. Inside the document type an entity is declared (libxml2
    // asks for it then too) or named in a default value, never read as markup.
    if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY || !entity->content ||
        entity->_private == &kCountedMark || static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0)
        return entity;
    entity->_private = const_cast<int *>(&kCountedMark);
    AttributeScan text;
    if (text.feed(reinterpret_cast<const char *>(entity->content), static_cast<std::size_t>(entity->length)))
        return entity;
    guard.refuse(ctx);
    return nullptr;
}

// At the line the outermost parser is at.
void ParseGuard::refuse(void *ctx) {
    attributes_->refuseAt(parser_->input ? parser_->input->line : 0);
    stop(parser_, ctx);
}

// Counted on the element's declaration, where libxml2 keeps every attribute declared for
// it, up to one past the bound. Past it, libxml2's own list of the defaults to add is
// dropped (the element is remembered instead), so that no tag costs what the defaults
// would: the tag is refused where it stands. More such elements than the guard remembers
// refuse the document at once.
void ParseGuard::attributeDecl(void *ctx, const xmlChar *element, const xmlChar *name, int type, int def,
                               const xmlChar *defaultValue, xmlEnumerationPtr tree) {
    ParseGuard &guard = of(ctx);
    guard.saved_->attributeDecl(ctx, element, name, type, def, defaultValue, tree);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes + lengthOf(defaultValue));
    const auto parser = static_cast<xmlParserCtxtPtr>(ctx);
    if (!guard.attributes_ || !defaultValue || def == XML_ATTRIBUTE_IMPLIED || def == XML_ATTRIBUTE_REQUIRED || parser->inSubset != 1 ||
        !parser->myDoc || !parser->myDoc->intSubset || !parser->attsDefault)
        return;
    const xmlElementPtr declared = xmlGetDtdElementDesc(parser->myDoc->intSubset, element);
    if (!declared)
        return;
    std::size_t defaults = 0;
    for (const xmlAttribute *a = declared->attributes; a && defaults <= kMaxAttributes; a = a->nexth)
        defaults += givesDefault(*a) ? 1 : 0;
    if (defaults <= kMaxAttributes)
        return;
    xmlHashRemoveEntry2(parser->attsDefault, declared->name, declared->prefix, xmlHashDefaultDeallocator);
    for (std::size_t i = 0; i < guard.wideCount_; ++i)
        if (guard.wide_[i] == declared)
            return;
    if (guard.wideCount_ == kMostWideElements) {
        guard.refuse(ctx);
        return;
    }
    guard.wide_[guard.wideCount_++] = declared;
}

void ParseGuard::elementDecl(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content) {
    ParseGuard &guard = of(ctx);
    guard.saved_->elementDecl(ctx, name, type, content);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes);
}

void ParseGuard::notationDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
    ParseGuard &guard = of(ctx);
    guard.saved_->notationDecl(ctx, name, publicId, systemId);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes + lengthOf(publicId) + lengthOf(systemId));
}

bool ParseGuard::defaultsTooMany(const xmlChar *localname, const xmlChar *prefix) const {
    for (std::size_t i = 0; i < wideCount_; ++i)
        if (xmlStrEqual(wide_[i]->name, localname) && xmlStrEqual(wide_[i]->prefix, prefix))
            return true;
    return false;
}

void ParseGuard::startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                              int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
                              const xmlChar **attributes) {
    ParseGuard &guard = of(ctx);
    if (guard.wideCount_ > 0 && guard.defaultsTooMany(localname, prefix)) {
        guard.refuse(ctx);
        return;
    }
    guard.saved_->startElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                                 attributes);
    std::size_t bytes = kNodeBytes;
    for (int i = 0; i < nbNamespaces; ++i)
        bytes += kNamespaceBytes + lengthOf(namespaces[2 * i + 1]);
    // Five pointers an attribute: name, prefix, namespace, and where its value starts and ends.
    for (int i = 0; i < nbAttributes; ++i)
        bytes += kAttributeBytes + static_cast<std::size_t>(attributes[5 * i + 4] - attributes[5 * i + 3]);
    guard.inText_ = false;
    guard.grew(ctx, bytes);
}

void ParseGuard::endElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri) {
    ParseGuard &guard = of(ctx);
    guard.saved_->endElementNs(ctx, localname, prefix, uri);
    guard.inText_ = false;
    guard.grew(ctx, 0);
}

// libxml2 hands a text over in pieces and joins them into one node.
void ParseGuard::characters(void *ctx, const xmlChar *text, int length) {
    ParseGuard &guard = of(ctx);
    guard.saved_->characters(ctx, text, length);
    const std::size_t node = guard.inText_ ? 0 : kNodeBytes;
    guard.inText_ = true;
    guard.grew(ctx, node + static_cast<std::size_t>(length));
}

void ParseGuard::whitespace(void *ctx, const xmlChar *text, int length) {
    ParseGuard &guard = of(ctx);
    guard.saved_->ignorableWhitespace(ctx, text, length);
    const std::size_t node = guard.inText_ ? 0 : kNodeBytes;
    guard.inText_ = true;
    guard.grew(ctx, node + static_cast<std::size_t>(length));
}

void ParseGuard::cdata(void *ctx, const xmlChar *text, int length) {
    ParseGuard &guard = of(ctx);
    guard.saved_->cdataBlock(ctx, text, length);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes + static_cast<std::size_t>(length));
}

void ParseGuard::comment(void *ctx, const xmlChar *text) {
    ParseGuard &guard = of(ctx);
    guard.saved_->comment(ctx, text);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes + lengthOf(text));
}

void ParseGuard::instruction(void *ctx, const xmlChar *target, const xmlChar *data) {
    ParseGuard &guard = of(ctx);
    guard.saved_->processingInstruction(ctx, target, data);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes + lengthOf(target) + lengthOf(data));
}

void ParseGuard::reference(void *ctx, const xmlChar *name) {
    ParseGuard &guard = of(ctx);
    guard.saved_->reference(ctx, name);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes);
}

// An entity keeps its text and, for messages, its text as written.
void ParseGuard::entityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId,
                            const xmlChar *systemId, xmlChar *content) {
    ParseGuard &guard = of(ctx);
    guard.saved_->entityDecl(ctx, name, type, publicId, systemId, content);
    guard.inText_ = false;
    guard.grew(ctx, kNodeBytes + 2 * lengthOf(content));
}

} // namespace qvparse
