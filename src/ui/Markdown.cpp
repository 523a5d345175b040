// A small markdown renderer for Dear ImGui.
//
// Index of this file:
// [SECTION] Bytes: classes, the markup search, UTF-8
// [SECTION] Inline items and tokens
// [SECTION] Inline parser
// [SECTION] Renderer: blocks
// [SECTION] Renderer: inline layout
// [SECTION] Renderer: links
// [SECTION] Entry points
//
// The text is read once, line by line, into blocks (paragraphs, headings,
// list items, rules). Each block's inline content is then parsed once into
// items (runs of words with the space before them, forced line breaks,
// starts and ends of emphasis and links; an image becomes its alternative
// text), and the items are laid out: words are measured with the font that is current at that point (a
// format callback may have pushed another one), words in the same style on
// one line are drawn with a single TextUnformatted, and a word that does not
// fit in the rest of the line goes to the next one.
//
// Parsing takes time in proportion to the block, whatever its markup:
// - the block is split once into tokens: runs of '*' or '_', and links or
//   images that parse ([text](link), ![text](link)); the rest is text;
// - a link's text part ends at the first ']' or '[', so the text parts read
//   for successive '[' do not overlap; its link, spaces and title are found
//   with searches that remember their last answer, and since successive
//   links start further on, those searches read no byte twice;
// - emphasis is closed by the first later run of the same character and
//   length that may close (not after a space; for '_', not before a letter
//   or digit), found for every run in one backward pass over the tokens,
//   and only if that run comes before the closer of the emphasis around.
// The bytes the parser and the layout examine are counted (see
// markdownBytesExamined); the tests check that the count grows linearly.
//
// The drawn bytes of a block (markup left out, escapes resolved, one space
// between words that had space between them) are copied into one buffer, so
// that words which follow each other on a line are drawn as one run even
// when the text separates them with an escape or a line end. Words of
// malformed UTF-8, which ImGui draws otherwise than they are measured, join
// a run only where they follow the word before directly or one space apart
// in the text. The buffers are kept for the next call; every read of the
// text stays inside [text, text + length).
#include "ui/Markdown.h"

#include <imgui_internal.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace md {

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Bytes: classes, the markup search, UTF-8
//-----------------------------------------------------------------------------

thread_local std::size_t bytesExamined = 0;

// What each byte may be, looked up once per byte in the loops that read the
// text.
enum ByteClass : std::uint8_t {
    kSpaceByte = 1,   // ' ', '\t', '\n', '\r', '\f', '\v'
    kMarkupByte = 2,  // '*', '_', '[', '!', '\\': may start markup inside a paragraph
    kControlByte = 4, // below 32 and 127: never drawn
    kWordByte = 8, // continues a word: neither space nor control nor a backslash (which may escape what follows)
    kAsciiWordByte = 16, // a word byte below 0x80
    kPunctByte = 32,     // ASCII punctuation: what a backslash escapes
};

struct ByteClasses {
    std::uint8_t of[256] = {};
    constexpr ByteClasses() {
        for (int u = 0; u < 256; ++u) {
            const bool space = u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
            const bool markup = u == '*' || u == '_' || u == '[' || u == '!' || u == '\\';
            const bool control = u < 32 || u == 127;
            const bool word = u > 32 && u != 127 && u != '\\';
            const bool punct =
                (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
            of[u] = static_cast<std::uint8_t>((space ? kSpaceByte : 0) | (markup ? kMarkupByte : 0) |
                                              (control ? kControlByte : 0) | (word ? kWordByte : 0) |
                                              (word && u < 0x80 ? kAsciiWordByte : 0) | (punct ? kPunctByte : 0));
        }
    }
};
constexpr ByteClasses kByteClasses;

bool hasClass(char c, std::uint8_t bits) {
    return (kByteClasses.of[static_cast<unsigned char>(c)] & bits) != 0;
}

bool isSpace(char c) {
    return hasClass(c, kSpaceByte);
}

bool isAsciiPunct(char c) {
    return hasClass(c, kPunctByte);
}

bool isAlnum(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// Characters that may start markup inside a paragraph.
bool isMarkup(char c) {
    return hasClass(c, kMarkupByte);
}

// The first byte of [p, end) that may start markup, or end; past the first
// sixteen, sixteen bytes at a time where the processor compares them so.
const char* findMarkup(const char* p, const char* end) {
    // Markup is often near: the first bytes one by one.
    for (const char* near = end - p > 16 ? p + 16 : end; p < near; ++p) {
        if (isMarkup(*p)) {
            return p;
        }
    }
#if defined(__SSE2__)
    const __m128i star = _mm_set1_epi8('*');
    const __m128i underscore = _mm_set1_epi8('_');
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i bang = _mm_set1_epi8('!');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, star), _mm_cmpeq_epi8(bytes, underscore)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, bracket), _mm_cmpeq_epi8(bytes, bang))),
                         _mm_cmpeq_epi8(bytes, backslash));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && !isMarkup(*p)) {
        ++p;
    }
    return p;
}

// Control characters are never drawn (ImGui would show them as a fallback
// glyph or, for '\n', break the line on its own).
bool isControl(char c) {
    return hasClass(c, kControlByte);
}

// Decodes one UTF-8 character at p (p < end). Returns its byte count (at
// least 1, never past end) and stores the code point, U+FFFD for anything
// malformed.
int decodeUtf8(const char* p, const char* end, unsigned int& out) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    int count;
    unsigned int cp;
    if ((c & 0xE0) == 0xC0) {
        count = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        count = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        count = 4;
        cp = c & 0x07;
    } else {
        out = 0xFFFD;
        return 1;
    }
    if (end - p < count) {
        out = 0xFFFD;
        return 1;
    }
    for (int i = 1; i < count; ++i) {
        const unsigned char cc = static_cast<unsigned char>(p[i]);
        if ((cc & 0xC0) != 0x80) {
            out = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    out = cp;
    return count;
}

// Whether ImGui draws the non-ASCII characters of [begin, end) as
// decodeUtf8 reads them, also with more text after them. It does not for
// malformed UTF-8: a lead byte takes the bytes after it whatever they are
// (so the text is drawn narrower than it was measured), and one near the
// end would take bytes of the text after it.
bool drawnAsMeasured(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            ++p;
            continue;
        }
        const int announced = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        if (announced > end - p) {
            return false;
        }
        unsigned int ours;
        const int n = decodeUtf8(p, end, ours);
        // Well-formed UTF-8 (shortest form, no surrogates) is read alike;
        // for anything else ask ImGui.
        const bool wellFormed = (n == 2 && ours >= 0x80) ||
                                (n == 3 && ours >= 0x800 && (ours < 0xD800 || ours > 0xDFFF)) ||
                                (n == 4 && ours >= 0x10000 && ours <= 0x10FFFF);
        if (!wellFormed) {
            unsigned int theirs;
            const int m = ImTextCharFromUtf8(&theirs, p, end);
            if (n != m || (ours > 0xFFFF ? 0xFFFDu : ours) != theirs) {
                return false;
            }
        }
        p += n;
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Inline items and tokens
//-----------------------------------------------------------------------------

// A link or image reference: [text](link) or ![text](link).
struct LinkSpan {
    const char* textBegin = nullptr;
    const char* textEnd = nullptr;
    const char* linkBegin = nullptr;
    const char* linkEnd = nullptr;
    const char* after = nullptr; // first byte after the closing ')'
};

// What an inline block is parsed into, in order.
enum class ItemKind : std::uint8_t {
    Text,          // [a, b) of the drawn bytes: words one space apart (each cut only when wider than a line)
    Space,         // only the space before it (around an image's alternative text)
    LineBreak,     // a forced line break
    EmphasisStart, // a: the level (1 single, 2 double)
    EmphasisEnd,   // a: the level
    LinkStart,     // a: the link's span; its text's words follow
    LinkEnd,       // a: the link's span
};

// Offsets and indices are 32-bit: a block is parsed in parts of at most
// kMaxPart bytes, which make no more than 2^31 drawn bytes, items or tokens.
constexpr std::size_t kMaxPart = std::size_t(1) << 30;

struct Item {
    ItemKind kind;
    bool space;        // a space came before this item
    bool join = false; // Text: its first word may be drawn in one run with the word before it
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

// The items of one inline block and what they refer to.
struct InlineText {
    std::vector<char> drawn; // the bytes words draw, a space between words that had one (no longer than the block)
    std::vector<Item> items;
    std::vector<LinkSpan> spans;
};

// A run of '*' or '_' (at most three long: longer runs are text) or a link
// or image that parses.
enum class TokenKind : std::uint8_t { Run, Link, Image };

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Token {
    std::uint32_t at;    // offset in the part
    std::uint32_t after; // offset of the byte after it
    // Run: the first later run that can close it (kNone: none); link and
    // image: the index of its span.
    std::uint32_t next;
    TokenKind kind;
};

// Finds the first byte at or after p for which a predicate holds (or end),
// remembering its last answer: a later search that starts between the last
// start and the last answer has the same answer. Searches that start
// further on each time read every byte at most once.
class Finder {
public:
    template <typename Pred>
    const char* find(const char* p, const char* end, Pred pred, std::size_t& work) {
        if (from_ && p >= from_ && p <= found_) {
            return found_;
        }
        const char* q = p;
        while (q < end && !pred(*q)) {
            ++q;
        }
        work += static_cast<std::size_t>(q - p) + 1;
        from_ = p;
        found_ = q;
        return q;
    }

private:
    const char* from_ = nullptr;
    const char* found_ = nullptr;
};

//-----------------------------------------------------------------------------
// [SECTION] Inline parser
//-----------------------------------------------------------------------------

// Parses the inline content [begin, end) of a block into an InlineText.
class InlineParser {
public:
    InlineParser(InlineText& out, std::vector<Token>& tokens) : out_(out), tokens_(tokens) {}

    void parse(const char* begin, const char* end);

    // Bytes examined so far (by every parse).
    std::size_t work = 0;

private:
    void tokenize();
    bool parseLink(const char* p, LinkSpan& span);
    void findClosers();
    void emitItems();
    void paragraphText(const char* p, const char* to);
    void plainText(const char* p, const char* to);
    const char* plainWords(const char* p, const char* to);
    void startWord(const char* from);
    const char* addWordBytes(const char* p, const char* to);
    void addToWord(const char* from, const char* to);
    void endWord();
    void endText();
    std::size_t push(ItemKind kind, std::uint32_t a = 0);
    std::uint32_t offset(const char* p) const { return static_cast<std::uint32_t>(p - begin_); }

    InlineText& out_;
    std::vector<Token>& tokens_;
    char* drawn_ = nullptr; // out_.drawn's bytes, drawnSize_ of them used
    std::size_t drawnSize_ = 0;
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
    Finder linkEnd_;    // ')' or a space ends a link
    Finder afterLink_;  // spaces after the link
    Finder titleEnd_;   // the closing quote of a title (or a line end)
    Finder afterTitle_; // spaces after the title

    bool pendingSpace_ = false; // a space since the last item
    // The word being read: where its drawn bytes start, whether a space
    // came before it, its bytes in the text (a word is one range of the
    // text) and whether it has non-ASCII bytes.
    bool inWord_ = false;
    bool wordSpace_ = false;
    std::size_t wordStart_ = 0;
    const char* wordBegin_ = nullptr;
    const char* wordEnd_ = nullptr;
    bool wordHigh_ = false;
    // Where the last word ended in the text, and whether it and the words
    // it may be drawn in one run with are drawn as measured.
    const char* lastWordEnd_ = nullptr;
    bool lastRunClean_ = true;
    // The Text item being gathered: its first drawn byte, the end of its
    // last word, the space before it, whether it joins the word before.
    bool inText_ = false;
    std::size_t textStart_ = 0;
    std::size_t textEnd_ = 0;
    bool textSpace_ = false;
    bool textJoin_ = false;
};

void InlineParser::parse(const char* begin, const char* end) {
    begin_ = begin;
    end_ = end;
    // Every drawn byte stands for at least one byte of the block: text is
    // copied, escapes lose their backslash, spaces and line ends between
    // words become one space.
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (out_.drawn.size() < size) {
        out_.drawn.resize(size);
    }
    drawn_ = out_.drawn.data();
    drawnSize_ = 0;
    out_.items.clear();
    out_.spans.clear();
    tokens_.clear();
    linkEnd_ = afterLink_ = titleEnd_ = afterTitle_ = Finder();
    pendingSpace_ = false;
    inWord_ = false;
    inText_ = false;
    lastWordEnd_ = nullptr;
    lastRunClean_ = true;
    tokenize();
    findClosers();
    emitItems();
}

void InlineParser::tokenize() {
    const char* p = begin_;
    while (p < end_) {
        const char* q = findMarkup(p, end_);
        work += static_cast<std::size_t>(q - p);
        p = q;
        if (p >= end_) {
            break;
        }
        const char c = *p;
        ++work;
        if (c == '\\') {
            p += p + 1 < end_ && isAsciiPunct(p[1]) ? 2 : 1;
        } else if (c == '*' || c == '_') {
            q = p + 1;
            while (q < end_ && *q == c) {
                ++q;
            }
            work += static_cast<std::size_t>(q - p);
            if (q - p <= 3) {
                tokens_.push_back(Token{offset(p), offset(q), kNone, TokenKind::Run});
            }
            p = q;
        } else if (c == '[' || (c == '!' && p + 1 < end_ && p[1] == '[')) {
            const char* open = c == '!' ? p + 1 : p;
            LinkSpan span;
            if (parseLink(open, span)) {
                const std::uint32_t index = static_cast<std::uint32_t>(out_.spans.size());
                tokens_.push_back(
                    Token{offset(p), offset(span.after), index, c == '!' ? TokenKind::Image : TokenKind::Link});
                out_.spans.push_back(span);
                p = span.after;
            } else {
                p = open + 1;
            }
        } else {
            ++p;
        }
    }
}

// A link whose '[' is at p. The text may not hold another '['; the link runs
// to the first whitespace or ')', optionally followed by a quoted title.
bool InlineParser::parseLink(const char* p, LinkSpan& span) {
    const char* q = p + 1;
    while (q < end_ && *q != ']') {
        if (*q == '[') {
            work += static_cast<std::size_t>(q - p);
            return false;
        }
        if (*q == '\\' && q + 1 < end_ && isAsciiPunct(q[1])) {
            q += 2;
            continue;
        }
        ++q;
    }
    work += static_cast<std::size_t>(q - p);
    if (q >= end_ || q + 1 >= end_ || q[1] != '(') {
        return false;
    }
    span.textBegin = p + 1;
    span.textEnd = q;
    span.linkBegin = q + 2;
    auto endsLink = [](char c) { return c == ')' || isSpace(c); };
    auto notBlank = [](char c) { return c != ' ' && c != '\t'; };
    auto endsTitle = [](char c) { return c == '"' || c == '\n'; };
    span.linkEnd = linkEnd_.find(span.linkBegin, end_, endsLink, work);
    const char* r = afterLink_.find(span.linkEnd, end_, notBlank, work);
    if (r < end_ && *r == '"' && r > span.linkEnd) {
        r = titleEnd_.find(r + 1, end_, endsTitle, work);
        if (r >= end_ || *r != '"') {
            return false;
        }
        r = afterTitle_.find(r + 1, end_, notBlank, work);
    }
    if (r >= end_ || *r != ')') {
        return false;
    }
    span.after = r + 1;
    return true;
}

// For every run, the first later run of the same character and length that
// can close emphasis: not after a space, and for '_' not before a letter or
// digit. Escapes and the insides of links are no tokens, so this is the run
// a scan from the opener to the end would stop at; an emphasis inside
// another takes it only if it comes before the outer one's closer.
void InlineParser::findClosers() {
    std::uint32_t next[2][3] = {{kNone, kNone, kNone}, {kNone, kNone, kNone}};
    for (std::size_t i = tokens_.size(); i-- > 0;) {
        Token& token = tokens_[i];
        if (token.kind != TokenKind::Run) {
            continue;
        }
        const char* at = begin_ + token.at;
        const char* after = begin_ + token.after;
        const char c = *at;
        std::uint32_t& slot = next[c == '_' ? 1 : 0][after - at - 1];
        token.next = slot;
        if (at > begin_ && !isSpace(at[-1]) && (c == '*' || after >= end_ || !isAlnum(*after))) {
            slot = static_cast<std::uint32_t>(i);
        }
    }
    work += tokens_.size();
}

void InlineParser::emitItems() {
    // Open emphasis: at most one single and one double, the index of the
    // closing run and the level.
    struct Open {
        std::uint32_t closer;
        int level;
    };
    Open open[2] = {};
    int depth = 0;
    const char* p = begin_;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const Token& token = tokens_[i];
        const char* at = begin_ + token.at;
        const char* after = begin_ + token.after;
        paragraphText(p, at);
        p = after;
        if (token.kind != TokenKind::Run) {
            const LinkSpan& span = out_.spans[token.next];
            if (token.kind == TokenKind::Link) {
                push(ItemKind::LinkStart, token.next);
                plainText(span.textBegin, span.textEnd);
                push(ItemKind::LinkEnd, token.next);
            } else {
                // An image shows its alternative text, as Text items of
                // their own; a space before or at the end of it goes with
                // a Space item.
                push(ItemKind::Space);
                plainText(span.textBegin, span.textEnd);
                endWord();
                endText();
                if (pendingSpace_) {
                    push(ItemKind::Space);
                }
            }
            continue;
        }
        if (depth > 0 && open[depth - 1].closer == i) {
            // A run of three closes single and double emphasis alike.
            while (depth > 0 && open[depth - 1].closer == i) {
                --depth;
                push(ItemKind::EmphasisEnd, static_cast<std::uint32_t>(open[depth].level));
            }
            continue;
        }
        const char c = *at;
        const int n = static_cast<int>(after - at);
        // A run of three opens both, double outside single; inside emphasis
        // only the other level opens.
        const bool both = n == 3 && depth == 0;
        bool opened = false;
        if (both || (n <= 2 && depth < 2 && (depth == 0 || open[0].level != n))) {
            const char prev = at > begin_ ? at[-1] : ' ';
            const char next = after < end_ ? *after : ' ';
            const bool canOpen = !isSpace(next) && (c == '*' || !isAlnum(prev));
            const std::uint32_t bound = depth > 0 ? open[depth - 1].closer : kNone;
            if (canOpen && token.next != kNone && token.next < bound) {
                if (both) {
                    push(ItemKind::EmphasisStart, 2);
                    push(ItemKind::EmphasisStart, 1);
                    open[0] = Open{token.next, 2};
                    open[1] = Open{token.next, 1};
                    depth = 2;
                } else {
                    push(ItemKind::EmphasisStart, static_cast<std::uint32_t>(n));
                    open[depth++] = Open{token.next, n};
                }
                opened = true;
            }
        }
        if (!opened) {
            addToWord(at, after);
        }
    }
    paragraphText(p, end_);
    endWord();
    endText();
    // Every opened emphasis has closed at its run, a later token; this only
    // keeps the items balanced whatever happens.
    while (depth > 0) {
        --depth;
        push(ItemKind::EmphasisEnd, static_cast<std::uint32_t>(open[depth].level));
    }
}

// Text between tokens: words, spaces, line breaks, escapes.
void InlineParser::paragraphText(const char* p, const char* to) {
    work += static_cast<std::size_t>(to - p);
    while (p < to) {
        const char c = *p;
        if (hasClass(c, kWordByte)) {
            // The common case first (word bytes are none of the others).
            p = addWordBytes(p, to);
        } else if (c == '\\' && p + 1 < end_ && isAsciiPunct(p[1])) {
            // An escaped character starts a word (ASCII: nothing to check).
            endWord();
            startWord(p + 1);
            drawn_[drawnSize_++] = p[1];
            wordEnd_ = p + 2;
            p += 2;
        } else if (c == '\n') {
            // Two spaces at the end of a line force a line break.
            const char* k = p;
            if (k > begin_ && k[-1] == '\r') {
                --k;
            }
            if (k - begin_ >= 2 && k[-1] == ' ' && k[-2] == ' ') {
                push(ItemKind::LineBreak);
            } else {
                endWord();
                pendingSpace_ = true;
            }
            ++p;
        } else if (isSpace(c)) {
            endWord();
            pendingSpace_ = true;
            ++p;
            if (c == ' ') {
                p = plainWords(p, to);
            }
        } else if (c == '\\' && p + 1 < end_ && (p[1] == '\n' || (p[1] == '\r' && p + 2 < end_ && p[2] == '\n'))) {
            // A backslash at the end of a line forces a line break.
            push(ItemKind::LineBreak);
            p += p[1] == '\n' ? 2 : 3;
        } else if (isControl(c)) {
            endWord();
            ++p;
        } else {
            p = addWordBytes(p, to);
        }
    }
}

// After a word and one space at p - 1: the words of printable ASCII that
// follow, each ended by one space, go into the Text item in one go (they
// join it, as endWord would decide). Returns where the others start.
const char* InlineParser::plainWords(const char* p, const char* to) {
    if (!inText_ || lastWordEnd_ != p - 1 || textEnd_ != drawnSize_) {
        return p;
    }
    // The words up to the last space that ends one of them, copied in one
    // go: they stand in the text as they are drawn, one space apart.
    const char* q = p;
    const char* taken = p;
    while (q < to) {
        const char* word = q;
        while (q < to && hasClass(*q, kAsciiWordByte)) {
            ++q;
        }
        if (q == word || q >= to || *q != ' ') {
            break;
        }
        taken = ++q;
    }
    if (taken == p) {
        return p;
    }
    char* out = drawn_ + drawnSize_;
    *out = ' ';
    std::memcpy(out + 1, p, static_cast<std::size_t>(taken - 1 - p));
    drawnSize_ += static_cast<std::size_t>(taken - p);
    textEnd_ = drawnSize_;
    lastWordEnd_ = taken - 1;
    return taken;
}

// Text without markup (link texts, image alternatives): words and spaces.
void InlineParser::plainText(const char* p, const char* to) {
    work += static_cast<std::size_t>(to - p);
    while (p < to) {
        const char c = *p;
        if (isSpace(c)) {
            endWord();
            pendingSpace_ = true;
            ++p;
        } else if (isControl(c)) {
            endWord();
            ++p;
        } else if (c == '\\' && p + 1 < to && isAsciiPunct(p[1])) {
            endWord();
            addToWord(p + 1, p + 2);
            p += 2;
        } else {
            p = addWordBytes(p, to);
        }
    }
}

void InlineParser::startWord(const char* from) {
    if (pendingSpace_) {
        drawn_[drawnSize_++] = ' ';
    }
    inWord_ = true;
    wordSpace_ = pendingSpace_;
    pendingSpace_ = false;
    wordStart_ = drawnSize_;
    wordBegin_ = from;
    wordHigh_ = false;
}

// Adds the byte at p (a word byte or a backslash that escapes nothing) and
// the word bytes after it to the word; returns where they end.
const char* InlineParser::addWordBytes(const char* p, const char* to) {
    if (!inWord_) {
        startWord(p);
    }
    char* out = drawn_ + drawnSize_;
    unsigned char high = static_cast<unsigned char>(*p);
    *out++ = *p++;
    while (p < to && hasClass(*p, kWordByte)) {
        high |= static_cast<unsigned char>(*p);
        *out++ = *p++;
    }
    drawnSize_ = static_cast<std::size_t>(out - drawn_);
    wordHigh_ = wordHigh_ || high >= 0x80;
    wordEnd_ = p;
    return p;
}

void InlineParser::addToWord(const char* from, const char* to) {
    if (!inWord_) {
        startWord(from);
    }
    for (const char* q = from; q < to; ++q) {
        wordHigh_ = wordHigh_ || static_cast<unsigned char>(*q) >= 0x80;
        drawn_[drawnSize_++] = *q;
    }
    wordEnd_ = to;
}

// Words that follow each other in the drawn bytes are drawn in one run when
// ImGui draws them as they were measured. Others (malformed UTF-8) only
// when they follow each other in the text too, directly or one space apart.
// Words one space apart that may join go into one Text item.
void InlineParser::endWord() {
    if (!inWord_) {
        return;
    }
    inWord_ = false;
    const std::size_t wordEnd = drawnSize_;
    const bool clean = !wordHigh_ || drawnAsMeasured(drawn_ + wordStart_, drawn_ + wordEnd);
    const bool adjacent = lastWordEnd_ && (wordBegin_ == lastWordEnd_ ||
                                           (wordSpace_ && wordBegin_ == lastWordEnd_ + 1 && *lastWordEnd_ == ' '));
    const bool join = adjacent || (clean && lastRunClean_);
    if (!(inText_ && wordSpace_ && join && wordStart_ == textEnd_ + 1)) {
        endText();
        inText_ = true;
        textStart_ = wordStart_;
        textSpace_ = wordSpace_;
        textJoin_ = join;
    }
    textEnd_ = wordEnd;
    lastWordEnd_ = wordEnd_;
    lastRunClean_ = clean && (!join || lastRunClean_);
}
void InlineParser::endText() {
    if (inText_) {
        inText_ = false;
        Item item{ItemKind::Text, textSpace_};
        item.join = textJoin_;
        item.a = static_cast<std::uint32_t>(textStart_);
        item.b = static_cast<std::uint32_t>(textEnd_);
        out_.items.push_back(item);
    }
}

// Adds an item after the current word; it carries the space before it.
std::size_t InlineParser::push(ItemKind kind, std::uint32_t a) {
    endWord();
    endText();
    Item item{kind, pendingSpace_};
    item.a = a;
    out_.items.push_back(item);
    pendingSpace_ = false;
    return out_.items.size() - 1;
}

//-----------------------------------------------------------------------------
// [SECTION] Renderer: blocks
//-----------------------------------------------------------------------------

// Length of the run of c starting at p.
int runLength(const char* p, const char* end, char c) {
    const char* q = p;
    while (q < end && *q == c) {
        ++q;
    }
    return static_cast<int>(q - p);
}

constexpr int kMaxListDepth = 16;
constexpr int kMaxLinkPieces = 32;

// Buffers of the inline parser, kept between calls on a thread. A call
// made from a format callback during another finds none and makes its own.
struct Buffers {
    InlineText text;
    std::vector<Token> tokens;

    std::size_t bytes() const {
        return text.drawn.capacity() + text.items.capacity() * sizeof(Item) +
               text.spans.capacity() * sizeof(LinkSpan) + tokens.capacity() * sizeof(Token);
    }
};

thread_local Buffers spareBuffers;
constexpr std::size_t kMaxKeptBufferBytes = std::size_t(8) << 20;

class Renderer {
public:
    explicit Renderer(const MarkdownConfig& config)
        : config_(config), buffers_(std::move(spareBuffers)), parser_(buffers_.text, buffers_.tokens) {}

    ~Renderer() {
        bytesExamined += work_ + parser_.work;
        if (buffers_.bytes() <= kMaxKeptBufferBytes) {
            spareBuffers = std::move(buffers_);
        }
    }

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void render(const char* text, std::size_t length);

private:
    enum class BlockKind { None, Paragraph, ListItem };

    // --- blocks ---------------------------------------------------------
    void flushBlock();
    void renderHeading(int level, const char* begin, const char* end);
    void renderRule();
    void renderParagraph(const char* begin, const char* end);
    void renderListItem(int depth, const char* begin, const char* end);
    int listDepthFor(int column);

    // --- inline layout --------------------------------------------------
    void beginInline();
    void renderInline(const char* begin, const char* end);
    void layoutItems();
    void layoutText(const char* p, const char* end, bool join);
    void endInline();
    float measureWord(const char*& p, const char* end);
    void placeWord(const char* begin, const char* end, float width, bool spaceBefore, bool join);
    void appendToRun(const char* begin, const char* end, float width, float gap, bool join);
    void flushRun();
    void lineBreak();
    void newLine();
    void startLink();
    void endLink(const LinkSpan& span);

    // Hover test for a piece of a link drawn at [min, max]. It also claims
    // the mouse, so that pressing a link does not start moving the window as
    // a press on plain text would.
    static bool hoverable(const ImVec2& min, const ImVec2& max) {
        return ImGui::ItemHoverable(ImRect(min, max), ImGui::GetID("##markdown-link"));
    }
    void format(MarkdownFormatType type, int level, bool start, bool hovered = false);
    void refreshFont();
    float advance(unsigned int codepoint) const {
        const ImWchar c = codepoint > 0xFFFF ? static_cast<ImWchar>(0xFFFD) : static_cast<ImWchar>(codepoint);
        return font_->GetCharAdvance(c);
    }

    const MarkdownConfig& config_;
    Buffers buffers_;
    InlineParser parser_;
    std::size_t work_ = 0; // bytes examined outside the parser

    // Pending block (paragraph or list item) and its content range.
    BlockKind blockKind_ = BlockKind::None;
    int blockDepth_ = 0;
    const char* blockBegin_ = nullptr;
    const char* blockEnd_ = nullptr;
    bool blankBefore_ = false; // a blank line came after the last text block
    bool lastWasText_ = false; // the last block was a paragraph or a list item

    int listColumns_[kMaxListDepth] = {};
    int listSize_ = 0;

    // Font state, refreshed after every format callback.
    ImFont* font_ = nullptr;
    float scale_ = 1.0f;
    float fontSize_ = 13.0f;
    float spaceWidth_ = 4.0f;

    // Line state.
    float lineStartX_ = 0.0f;
    float rightX_ = 0.0f;
    float x_ = 0.0f;        // x after everything drawn or pending on the line
    bool lineEmpty_ = true; // no item drawn on the current line yet

    // Pending run of text in the current style (in the drawn bytes).
    const char* runBegin_ = nullptr;
    const char* runEnd_ = nullptr;
    float runGap_ = 0.0f;

    // A space came before the next word.
    bool pendingSpace_ = false;

    // Link being drawn.
    bool inLink_ = false;
    bool linkHovered_ = false;
    int linkPieces_ = 0;
    ImVec2 pieceMin_[kMaxLinkPieces];
    ImVec2 pieceMax_[kMaxLinkPieces];
};

void Renderer::format(MarkdownFormatType type, int level, bool start, bool hovered) {
    if (config_.formatCallback) {
        MarkdownFormatInfo info;
        info.type = type;
        info.level = level;
        info.itemHovered = hovered;
        info.config = &config_;
        config_.formatCallback(info, start);
    }
    refreshFont();
}

void Renderer::refreshFont() {
    font_ = ImGui::GetFont();
    fontSize_ = ImGui::GetFontSize();
    scale_ = (font_ && font_->FontSize > 0.0f) ? fontSize_ / font_->FontSize : 1.0f;
    spaceWidth_ = font_ ? font_->GetCharAdvance(static_cast<ImWchar>(' ')) * scale_ : 0.0f;
}

void Renderer::render(const char* text, std::size_t length) {
    refreshFont();
    if (!font_) {
        return;
    }
    const char* end = text + length;
    const char* line = text;
    while (line < end) {
        const void* nl = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
        const char* lineEnd = nl ? static_cast<const char*>(nl) : end;
        const char* next = nl ? lineEnd + 1 : end;
        // The line end, indentation, trailing spaces and heading marks are
        // found in one reading of the line or less each.
        work_ += static_cast<std::size_t>(next - line);
        const char* contentEnd = lineEnd;
        while (contentEnd > line && isSpace(contentEnd[-1])) {
            --contentEnd;
        }

        // Indentation in columns (a tab advances to the next multiple of 4).
        int column = 0;
        const char* s = line;
        while (s < contentEnd && (*s == ' ' || *s == '\t')) {
            if (column < (1 << 20)) {
                column = *s == '\t' ? (column / 4 + 1) * 4 : column + 1;
            }
            ++s;
        }

        if (s >= contentEnd) {
            // Blank line: ends the pending paragraph or list item.
            flushBlock();
            if (lastWasText_) {
                blankBefore_ = true;
            }
            line = next;
            continue;
        }

        // Heading: 1 to 6 '#' then a space or the end of the line.
        if (*s == '#' && column < 4) {
            const int hashes = runLength(s, contentEnd, '#');
            const char* afterHashes = s + hashes;
            if (hashes <= 6 && (afterHashes == contentEnd || *afterHashes == ' ' || *afterHashes == '\t')) {
                const char* hBegin = afterHashes;
                while (hBegin < contentEnd && isSpace(*hBegin)) {
                    ++hBegin;
                }
                // An optional closing run of '#' after a space.
                const char* hEnd = contentEnd;
                const char* t = hEnd;
                while (t > hBegin && t[-1] == '#') {
                    --t;
                }
                if (t < hEnd && (t == hBegin || t[-1] == ' ' || t[-1] == '\t')) {
                    hEnd = t;
                    while (hEnd > hBegin && isSpace(hEnd[-1])) {
                        --hEnd;
                    }
                }
                flushBlock();
                renderHeading(hashes, hBegin, hEnd);
                line = next;
                continue;
            }
        }

        // Horizontal rule: three or more of the same '-', '*' or '_',
        // optionally spaced, and nothing else.
        if ((*s == '-' || *s == '*' || *s == '_') && column < 4) {
            const char mark = *s;
            int marks = 0;
            const char* t = s;
            while (t < contentEnd && (*t == mark || *t == ' ' || *t == '\t')) {
                marks += *t == mark;
                ++t;
            }
            work_ += static_cast<std::size_t>(t - s);
            if (t == contentEnd && marks >= 3) {
                flushBlock();
                renderRule();
                line = next;
                continue;
            }
        }

        // List item: '*', '-' or '+' then a space (or nothing).
        if ((*s == '*' || *s == '-' || *s == '+') && (s + 1 == contentEnd || s[1] == ' ' || s[1] == '\t')) {
            flushBlock();
            const char* itemBegin = s + 1;
            while (itemBegin < contentEnd && isSpace(*itemBegin)) {
                ++itemBegin;
            }
            blockKind_ = BlockKind::ListItem;
            blockDepth_ = listDepthFor(column);
            blockBegin_ = itemBegin;
            blockEnd_ = contentEnd;
            line = next;
            continue;
        }

        // Any other line continues the pending paragraph or list item.
        if (blockKind_ == BlockKind::None) {
            blockKind_ = BlockKind::Paragraph;
            blockBegin_ = s;
            listSize_ = 0;
        }
        blockEnd_ = contentEnd;
        line = next;
    }
    flushBlock();
}

int Renderer::listDepthFor(int column) {
    while (listSize_ > 0 && listColumns_[listSize_ - 1] > column) {
        --listSize_;
    }
    if (listSize_ == 0 || column >= listColumns_[listSize_ - 1] + 2) {
        if (listSize_ < kMaxListDepth) {
            listColumns_[listSize_++] = column;
        }
    }
    return listSize_;
}

void Renderer::flushBlock() {
    const BlockKind kind = blockKind_;
    blockKind_ = BlockKind::None;
    if (kind == BlockKind::None) {
        return;
    }
    if (blankBefore_ && lastWasText_) {
        ImGui::NewLine();
    }
    blankBefore_ = false;
    if (kind == BlockKind::Paragraph) {
        renderParagraph(blockBegin_, blockEnd_);
    } else {
        renderListItem(blockDepth_, blockBegin_, blockEnd_);
    }
    lastWasText_ = true;
}

void Renderer::renderHeading(int level, const char* begin, const char* end) {
    listSize_ = 0;
    blankBefore_ = false;
    lastWasText_ = false;
    format(MarkdownFormatType::Heading, level, true);
    beginInline();
    renderInline(begin, end);
    endInline();
    format(MarkdownFormatType::Heading, level, false);
}

void Renderer::renderRule() {
    listSize_ = 0;
    blankBefore_ = false;
    lastWasText_ = false;
    ImGui::Separator();
}

void Renderer::renderParagraph(const char* begin, const char* end) {
    format(MarkdownFormatType::NormalText, 0, true);
    beginInline();
    renderInline(begin, end);
    endInline();
    format(MarkdownFormatType::NormalText, 0, false);
}

void Renderer::renderListItem(int depth, const char* begin, const char* end) {
    const float step = ImMax(ImGui::GetStyle().IndentSpacing, 1.0f);
    const float indent = step * static_cast<float>(depth);
    ImGui::Indent(indent);
    format(MarkdownFormatType::UnorderedList, depth, true);
    beginInline();
    // The bullet sits in the middle of the indentation step before the text.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 centre(pos.x - step * 0.5f, pos.y + fontSize_ * 0.5f);
    const float radius = ImMax(fontSize_ * 0.2f, 1.0f);
    if (ImGui::IsRectVisible(ImVec2(centre.x - radius, centre.y - radius),
                             ImVec2(centre.x + radius, centre.y + radius))) {
        ImGui::GetWindowDrawList()->AddCircleFilled(centre, radius, ImGui::GetColorU32(ImGuiCol_Text));
    }
    renderInline(begin, end);
    endInline();
    format(MarkdownFormatType::UnorderedList, depth, false);
    ImGui::Unindent(indent);
}

//-----------------------------------------------------------------------------
// [SECTION] Renderer: inline layout
//-----------------------------------------------------------------------------

void Renderer::beginInline() {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    lineStartX_ = pos.x;
    x_ = pos.x;
    rightX_ = pos.x + ImGui::GetContentRegionAvail().x;
    // A wrap position pushed by the caller narrows the lines further.
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if (window->DC.TextWrapPos > 0.0f) {
        rightX_ = ImMin(rightX_, window->Pos.x - window->Scroll.x + window->DC.TextWrapPos);
    }
    lineEmpty_ = true;
    runBegin_ = runEnd_ = nullptr;
    pendingSpace_ = false;
}

void Renderer::endInline() {
    flushRun();
    if (lineEmpty_) {
        // Nothing drawn on the last line (an empty heading or item): keep
        // one line of height for it.
        ImGui::NewLine();
        lineEmpty_ = false;
    }
}

// Parses the block's inline content, then lays its items out (a block of
// more than kMaxPart bytes part after part).
void Renderer::renderInline(const char* begin, const char* end) {
    while (begin < end) {
        const char* partEnd = static_cast<std::size_t>(end - begin) > kMaxPart ? begin + kMaxPart : end;
        parser_.parse(begin, partEnd);
        layoutItems();
        begin = partEnd;
    }
}

void Renderer::layoutItems() {
    const InlineText& text = buffers_.text;
    const char* drawn = text.drawn.data();
    const std::vector<Item>& items = text.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.space) {
            pendingSpace_ = true;
        }
        switch (item.kind) {
        case ItemKind::Text:
            layoutText(drawn + item.a, drawn + item.b, item.join);
            break;
        case ItemKind::Space:
            break;
        case ItemKind::LineBreak:
            lineBreak();
            break;
        case ItemKind::EmphasisStart:
        case ItemKind::EmphasisEnd:
            flushRun();
            format(MarkdownFormatType::Emphasis, static_cast<int>(item.a), item.kind == ItemKind::EmphasisStart);
            break;
        case ItemKind::LinkStart:
            startLink();
            break;
        case ItemKind::LinkEnd:
            endLink(text.spans[item.a]);
            break;
        }
    }
}

// Words one space apart; the first may join the run before.
void Renderer::layoutText(const char* p, const char* end, bool join) {
    while (p < end) {
        const char* wordEnd = p;
        const float width = measureWord(wordEnd, end);
        // The common cases, as placeWord and appendToRun would take them: a
        // word that fits on the line one space after the pending run, or
        // right after it, extends the run.
        const float gap = spaceWidth_;
        if (pendingSpace_ && join && runBegin_ && p == runEnd_ + 1 && *runEnd_ == ' ' && gap == spaceWidth_ &&
            !(x_ + gap + width > rightX_)) {
            runEnd_ = wordEnd;
            x_ += gap + width;
        } else if (!pendingSpace_ && join && runBegin_ && p == runEnd_ && !(x_ + width > rightX_)) {
            // A word right after the run (an escape came between them).
            runEnd_ = wordEnd;
            x_ += width;
        } else {
            placeWord(p, wordEnd, width, pendingSpace_, join);
        }
        join = true;
        pendingSpace_ = wordEnd < end;
        p = wordEnd + (wordEnd < end ? 1 : 0);
    }
    pendingSpace_ = false;
}

// Width in the current font of the word at p, which ends at the next space
// or at end; p is left at its end.
float Renderer::measureWord(const char*& p, const char* end) {
    const char* const begin = p;
    const char* q = p;
    float width = 0.0f;
    const float* advances = font_->IndexAdvanceX.Data;
    const int known = font_->IndexAdvanceX.Size;
    const float fallback = font_->FallbackAdvanceX;
    if (known >= 0x80) {
        // ASCII, with an advance for every byte below 0x80.
        for (unsigned char c; q < end && (c = static_cast<unsigned char>(*q)) != ' ' && c < 0x80; ++q) {
            width += advances[c];
        }
    }
    while (q < end) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == ' ') {
            break;
        }
        if (c < 0x80) {
            // As ImFont::GetCharAdvance.
            width += static_cast<int>(c) < known ? advances[c] : fallback;
            ++q;
        } else {
            unsigned int cp;
            q += decodeUtf8(q, end, cp);
            width += advance(cp);
        }
    }
    p = q;
    work_ += static_cast<std::size_t>(q - begin);
    return width * scale_;
}

// The width ImGui 1.86 gives the text [begin, end) of one line without
// control characters as an item: ImFont::CalcTextSizeA's sum of the
// advances, rounded up as CalcTextSize rounds it.
float itemTextWidth(const ImFont* font, float fontSize, const char* begin, const char* end) {
    const float scale = fontSize / font->FontSize;
    const float* advances = font->IndexAdvanceX.Data;
    const int known = font->IndexAdvanceX.Size;
    float width = 0.0f;
    const char* s = begin;
    if (known >= 0x80) {
        // ASCII as far as it goes: CalcTextSizeA stops before a sum that
        // reaches FLT_MAX, which no sum does when every term is a number of
        // at least 0 and the total stays below FLT_MAX (else: the loop below,
        // from the start).
        float least = 0.0f;
        const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
        const unsigned char* const uEnd = reinterpret_cast<const unsigned char*>(end);
        for (; u < uEnd && *u < 0x80; ++u) {
            const float charWidth = advances[*u] * scale;
            least = std::min(charWidth, least);
            width += charWidth;
        }
        s = reinterpret_cast<const char*>(u);
        if (!(least >= 0.0f && width < FLT_MAX)) {
            width = 0.0f;
            s = begin;
        }
    }
    while (s < end) {
        unsigned int c = static_cast<unsigned char>(*s);
        if (c < 0x80) {
            s += 1;
        } else {
            s += ImTextCharFromUtf8(&c, s, end);
            if (c == 0) {
                break;
            }
        }
        const float charWidth = (static_cast<int>(c) < known ? advances[c] : font->FallbackAdvanceX) * scale;
        if (width + charWidth >= FLT_MAX) {
            break;
        }
        width += charWidth;
    }
    return IM_FLOOR(width + 0.99999f);
}

// What ImGui::TextUnformatted does with one line of text, which has no line
// end (the drawn bytes hold none): the text measured once, here, instead of
// once more by ImGui. Long texts, and texts a pushed wrap position would wrap
// again, go through ImGui itself, as do other versions of the library.
void drawLine(const char* begin, const char* end) {
#if IMGUI_VERSION_NUM == 18600
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (end - begin <= 2000 && window->DC.TextWrapPos < 0.0f && g.Font) {
        if (window->SkipItems) {
            return;
        }
        const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
        const ImVec2 size(itemTextWidth(g.Font, g.FontSize, begin, end), g.FontSize);
        const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
        ImGui::ItemSize(size, 0.0f);
        if (!ImGui::ItemAdd(bb, 0)) {
            return;
        }
        ImGui::RenderTextWrapped(bb.Min, begin, end, 0.0f);
        return;
    }
#endif
    ImGui::TextUnformatted(begin, end);
}

void Renderer::flushRun() {
    if (!runBegin_) {
        return;
    }
    if (!lineEmpty_) {
        ImGui::SameLine(0.0f, runGap_);
    }
    drawLine(runBegin_, runEnd_);
    const ImVec2 rmax = ImGui::GetItemRectMax();
    x_ = rmax.x;
    lineEmpty_ = false;
    runBegin_ = runEnd_ = nullptr;
    if (inLink_) {
        if (hoverable(ImGui::GetItemRectMin(), rmax)) {
            linkHovered_ = true;
        }
        if (linkPieces_ < kMaxLinkPieces) {
            pieceMin_[linkPieces_] = ImGui::GetItemRectMin();
            pieceMax_[linkPieces_] = rmax;
            ++linkPieces_;
        }
    }
}

void Renderer::newLine() {
    lineEmpty_ = true;
    x_ = lineStartX_;
}

void Renderer::lineBreak() {
    flushRun();
    if (lineEmpty_) {
        ImGui::NewLine();
    }
    newLine();
    pendingSpace_ = false;
}

// A word that may join the pending run and follows it in the drawn bytes
// (directly, or one space apart with a space's gap) is added to it.
void Renderer::appendToRun(const char* begin, const char* end, float width, float gap, bool join) {
    if (runBegin_ && join) {
        if (gap == 0.0f && begin == runEnd_) {
            runEnd_ = end;
            x_ += width;
            return;
        }
        if (gap == spaceWidth_ && begin == runEnd_ + 1 && *runEnd_ == ' ') {
            runEnd_ = end;
            x_ += gap + width;
            return;
        }
    }
    flushRun();
    runBegin_ = begin;
    runEnd_ = end;
    runGap_ = gap;
    x_ += gap + width;
}

void Renderer::placeWord(const char* begin, const char* end, float width, bool spaceBefore, bool join) {
    const bool lineHasContent = !lineEmpty_ || runBegin_;
    float gap = (spaceBefore && lineHasContent) ? spaceWidth_ : 0.0f;
    if (lineHasContent && x_ + gap + width > rightX_) {
        flushRun();
        newLine();
        gap = 0.0f;
    }
    // A word wider than a whole line is cut where the line is full, at
    // least one character per line.
    while (lineEmpty_ && !runBegin_ && lineStartX_ + width > rightX_) {
        const float avail = rightX_ - lineStartX_;
        const char* q = begin;
        float used = 0.0f;
        while (q < end) {
            unsigned int cp;
            const int n = decodeUtf8(q, end, cp);
            const float w = advance(cp) * scale_;
            if (q != begin && used + w > avail) {
                break;
            }
            used += w;
            q += n;
        }
        work_ += static_cast<std::size_t>(q - begin);
        if (q >= end) {
            break;
        }
        appendToRun(begin, q, used, 0.0f, false);
        flushRun();
        newLine();
        begin = q;
        width = ImMax(width - used, 0.0f);
    }
    if (begin < end) {
        appendToRun(begin, end, width, gap, join);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Renderer: links
//-----------------------------------------------------------------------------

void Renderer::startLink() {
    flushRun();
    format(MarkdownFormatType::Link, 0, true, false);
    inLink_ = true;
    linkHovered_ = false;
    linkPieces_ = 0;
}

void Renderer::endLink(const LinkSpan& span) {
    flushRun();
    inLink_ = false;
    const bool hovered = linkHovered_;
    if (hovered) {
        // Underline every piece of the link in its text colour.
        const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        for (int i = 0; i < linkPieces_; ++i) {
            const float y = pieceMax_[i].y - 1.0f;
            drawList->AddLine(ImVec2(pieceMin_[i].x, y), ImVec2(pieceMax_[i].x, y), colour, 1.0f);
        }
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(span.linkBegin, span.linkEnd);
        ImGui::EndTooltip();
    }
    format(MarkdownFormatType::Link, 0, false, hovered);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Entry points
//-----------------------------------------------------------------------------

std::size_t markdownBytesExamined() {
    return bytesExamined;
}

void defaultMarkdownFormatCallback(const MarkdownFormatInfo& info, bool start) noexcept {
    switch (info.type) {
    case MarkdownFormatType::Heading: {
        MarkdownHeadingFormat headingFormat;
        if (info.config) {
            const int index = ImClamp(info.level, 1, MarkdownConfig::NUMHEADINGS) - 1;
            headingFormat = info.config->headingFormats[index];
        }
        if (start) {
            ImGui::NewLine();
            ImGui::PushFont(headingFormat.font);
        } else {
            if (headingFormat.separator) {
                ImGui::Separator();
            }
            ImGui::PopFont();
            ImGui::NewLine();
        }
        break;
    }
    case MarkdownFormatType::Link:
        if (start) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered]);
        } else {
            ImGui::PopStyleColor();
        }
        break;
    case MarkdownFormatType::NormalText:
    case MarkdownFormatType::UnorderedList:
    case MarkdownFormatType::Emphasis:
        break;
    }
}

void Markdown(const char* text, std::size_t length, const MarkdownConfig& config) {
    if (!text || length == 0) {
        return;
    }
    // Only inside an open frame and window: ImGui would dereference a null
    // window otherwise.
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || !context->WithinFrameScope || !context->CurrentWindow || context->CurrentWindow->SkipItems) {
        return;
    }
    Renderer renderer(config);
    renderer.render(text, length);
}

} // namespace md
