// A small markdown renderer for Dear ImGui.
//
// The text is read once, line by line, into blocks (paragraphs, headings,
// list items, rules). Each block's inline content is laid out word by word:
// words are measured with the font that is current at that point (a format
// callback may have pushed another one), runs of words in the same style on
// one line are drawn with a single TextUnformatted, and a run that does not
// fit in the rest of the line continues on the next one. Nothing is copied
// and nothing is allocated; every read stays inside [text, text + length).
#include "ui/Markdown.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <exception>

namespace md {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAsciiPunct(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

bool isAlnum(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// Characters that may start markup inside a paragraph.
bool isMarkup(char c) {
    return c == '*' || c == '_' || c == '[' || c == '!' || c == '\\';
}

// Printable ASCII that is neither a space nor markup.
bool isPlainAscii(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && !isMarkup(c);
}

// Control characters are never drawn (ImGui would show them as a fallback
// glyph or, for '\n', break the line on its own).
bool isControl(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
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

// A link or image reference: [text](link) or ![text](link).
struct LinkSpan {
    const char* textBegin = nullptr;
    const char* textEnd = nullptr;
    const char* linkBegin = nullptr;
    const char* linkEnd = nullptr;
    const char* after = nullptr; // first byte after the closing ')'
};

// Parses a link whose '[' is at p. The text may not hold another '[';
// the link runs to the first whitespace or ')', optionally followed by a
// quoted title.
bool parseLink(const char* p, const char* end, LinkSpan& span) {
    if (p >= end || *p != '[') {
        return false;
    }
    const char* q = p + 1;
    while (q < end && *q != ']') {
        if (*q == '[') {
            return false;
        }
        if (*q == '\\' && q + 1 < end && isAsciiPunct(q[1])) {
            q += 2;
            continue;
        }
        ++q;
    }
    if (q >= end || q + 1 >= end || q[1] != '(') {
        return false;
    }
    span.textBegin = p + 1;
    span.textEnd = q;
    const char* r = q + 2;
    span.linkBegin = r;
    while (r < end && *r != ')' && !isSpace(*r)) {
        ++r;
    }
    span.linkEnd = r;
    while (r < end && (*r == ' ' || *r == '\t')) {
        ++r;
    }
    if (r < end && *r == '"' && r > span.linkEnd) {
        ++r;
        while (r < end && *r != '"' && *r != '\n') {
            ++r;
        }
        if (r >= end || *r != '"') {
            return false;
        }
        ++r;
        while (r < end && (*r == ' ' || *r == '\t')) {
            ++r;
        }
    }
    if (r >= end || *r != ')') {
        return false;
    }
    span.after = r + 1;
    return true;
}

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
constexpr float kMaxImageSide = 1.0e6f;

class Renderer {
public:
    explicit Renderer(const MarkdownConfig& config) : config_(config) {}

    void render(const char* text, std::size_t length);

    // The first exception a callback threw. Rendering goes on to the end,
    // so that every push is matched, and the exception is thrown after.
    std::exception_ptr error;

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
    void endInline();
    void plainText(const char* begin, const char* end);
    void placeWord(const char* begin, const char* end, float width, bool spaceBefore);
    void appendToRun(const char* begin, const char* end, float width, float gap);
    void flushRun();
    void lineBreak();
    void newLine();
    void renderLink(const LinkSpan& span);
    void renderImage(const LinkSpan& span);
    void showTooltip(const MarkdownLinkCallbackData& data);
    bool findCloser(const char* from, const char* bound, char c, int count, const char*& closer);

    template <typename F>
    void guarded(F&& call) {
        try {
            call();
        } catch (...) {
            if (!error) {
                error = std::current_exception();
            }
        }
    }
    // Hover test for a link or a clickable image drawn at [min, max]. It
    // also claims the mouse, so that pressing a link does not start moving
    // the window as a press on plain text would.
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

    // Pending block (paragraph or list item) and its content range.
    BlockKind blockKind_ = BlockKind::None;
    int blockDepth_ = 0;
    const char* blockBegin_ = nullptr;
    const char* blockEnd_ = nullptr;
    bool blankBefore_ = false; // a blank line came after the last text block
    bool lastWasText_ = false; // the last block was a paragraph or a list item

    int listColumns_[kMaxListDepth] = {};
    int listSize_ = 0;

    // Font state, refreshed after every callback.
    ImFont* font_ = nullptr;
    float scale_ = 1.0f;
    float fontSize_ = 13.0f;
    float spaceWidth_ = 4.0f;

    // Line state.
    float lineStartX_ = 0.0f;
    float rightX_ = 0.0f;
    float x_ = 0.0f;        // x after everything drawn or pending on the line
    bool lineEmpty_ = true; // no item drawn on the current line yet

    // Pending run of text in the current style.
    const char* runBegin_ = nullptr;
    const char* runEnd_ = nullptr;
    float runGap_ = 0.0f;

    // Word being scanned.
    bool pendingSpace_ = false;

    // Link being drawn.
    bool inLink_ = false;
    bool linkHovered_ = false;
    int linkPieces_ = 0;
    ImVec2 pieceMin_[kMaxLinkPieces];
    ImVec2 pieceMax_[kMaxLinkPieces];

    // Open emphasis spans (at most one single and one double).
    struct Emphasis {
        const char* closer;
        int count;
    };
    Emphasis emphasis_[2] = {};
    int emphasisSize_ = 0;
    // Closer searches that failed: index [char is '_'][run length - 1] holds the
    // bound they failed for; a later search with the same bound fails too.
    const char* failedBound_[2][3] = {};
};

void Renderer::format(MarkdownFormatType type, int level, bool start, bool hovered) {
    if (config_.formatCallback) {
        MarkdownFormatInfo info;
        info.type = type;
        info.level = level;
        info.itemHovered = hovered;
        info.config = &config_;
        guarded([&] { config_.formatCallback(info, start); });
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

// --- inline layout -------------------------------------------------------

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
    emphasisSize_ = 0;
    for (auto& slot : failedBound_) {
        for (const char*& bound : slot) {
            bound = nullptr;
        }
    }
}

void Renderer::endInline() {
    flushRun();
    while (emphasisSize_ > 0) {
        --emphasisSize_;
        format(MarkdownFormatType::Emphasis, emphasis_[emphasisSize_].count, false);
    }
    if (lineEmpty_) {
        // Nothing drawn on the last line (an empty heading or item): keep
        // one line of height for it.
        ImGui::NewLine();
        lineEmpty_ = false;
    }
}

void Renderer::flushRun() {
    if (!runBegin_) {
        return;
    }
    if (!lineEmpty_) {
        ImGui::SameLine(0.0f, runGap_);
    }
    ImGui::TextUnformatted(runBegin_, runEnd_);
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

void Renderer::appendToRun(const char* begin, const char* end, float width, float gap) {
    if (runBegin_) {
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
        flushRun();
    }
    runBegin_ = begin;
    runEnd_ = end;
    runGap_ = gap;
    x_ += gap + width;
}

void Renderer::placeWord(const char* begin, const char* end, float width, bool spaceBefore) {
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
        if (q >= end) {
            break;
        }
        appendToRun(begin, q, used, 0.0f);
        flushRun();
        newLine();
        begin = q;
        width = ImMax(width - used, 0.0f);
    }
    if (begin < end) {
        appendToRun(begin, end, width, gap);
    }
}

// Text without markup (link texts, image alternatives): words and spaces.
void Renderer::plainText(const char* begin, const char* end) {
    const char* p = begin;
    const char* wordBegin = nullptr;
    float wordWidth = 0.0f;
    auto endWord = [&](const char* at) {
        if (wordBegin && at > wordBegin) {
            placeWord(wordBegin, at, wordWidth * scale_, pendingSpace_);
            pendingSpace_ = false;
        }
        wordBegin = nullptr;
        wordWidth = 0.0f;
    };
    while (p < end) {
        const char c = *p;
        if (isSpace(c)) {
            endWord(p);
            pendingSpace_ = true;
            ++p;
        } else if (isControl(c)) {
            endWord(p);
            ++p;
        } else if (c == '\\' && p + 1 < end && isAsciiPunct(p[1])) {
            endWord(p);
            wordBegin = p + 1;
            wordWidth = advance(static_cast<unsigned char>(p[1]));
            p += 2;
        } else {
            unsigned int cp;
            const int n = decodeUtf8(p, end, cp);
            if (!wordBegin) {
                wordBegin = p;
            }
            wordWidth += advance(cp);
            p += n;
        }
    }
    endWord(p);
}

bool Renderer::findCloser(const char* from, const char* bound, char c, int count, const char*& closer) {
    const int slot = c == '_' ? 1 : 0;
    if (failedBound_[slot][count - 1] == bound) {
        return false;
    }
    const char* q = from;
    while (q < bound) {
        const char ch = *q;
        if (ch == '\\' && q + 1 < bound && isAsciiPunct(q[1])) {
            q += 2;
        } else if (ch == '*' || ch == '_') {
            const int n = runLength(q, bound, ch);
            if (ch == c && n == count && q > from && !isSpace(q[-1])) {
                const char* after = q + n;
                if (c == '*' || after >= bound || !isAlnum(*after)) {
                    closer = q;
                    return true;
                }
            }
            q += n;
        } else if (ch == '[' || (ch == '!' && q + 1 < bound && q[1] == '[')) {
            LinkSpan span;
            const char* open = ch == '!' ? q + 1 : q;
            if (parseLink(open, bound, span)) {
                q = span.after;
            } else {
                q = open + 1;
            }
        } else {
            ++q;
        }
    }
    failedBound_[slot][count - 1] = bound;
    return false;
}

void Renderer::renderInline(const char* begin, const char* end) {
    const char* p = begin;
    const char* wordBegin = nullptr;
    float wordWidth = 0.0f; // unscaled advance of the word so far
    auto endWord = [&](const char* at) {
        if (wordBegin && at > wordBegin) {
            placeWord(wordBegin, at, wordWidth * scale_, pendingSpace_);
            pendingSpace_ = false;
        }
        wordBegin = nullptr;
        wordWidth = 0.0f;
    };
    auto addChars = [&](const char* at, int n) {
        if (!wordBegin) {
            wordBegin = at;
        }
        for (int i = 0; i < n; ++i) {
            wordWidth += advance(static_cast<unsigned char>(at[i]));
        }
    };

    while (p < end) {
        // Close spans whose end was passed (only possible through markup
        // that the closer search read differently; kept for safety).
        while (emphasisSize_ > 0 && p > emphasis_[emphasisSize_ - 1].closer) {
            endWord(p);
            flushRun();
            --emphasisSize_;
            format(MarkdownFormatType::Emphasis, emphasis_[emphasisSize_].count, false);
        }
        const char c = *p;
        if (c == '\n') {
            // Two spaces at the end of a line force a line break.
            const char* k = p;
            if (k > begin && k[-1] == '\r') {
                --k;
            }
            if (k - begin >= 2 && k[-1] == ' ' && k[-2] == ' ') {
                endWord(p);
                lineBreak();
            } else {
                endWord(p);
                pendingSpace_ = true;
            }
            ++p;
        } else if (isSpace(c)) {
            endWord(p);
            pendingSpace_ = true;
            ++p;
        } else if (c == '\\' && p + 1 < end && (p[1] == '\n' || (p[1] == '\r' && p + 2 < end && p[2] == '\n'))) {
            // A backslash at the end of a line forces a line break.
            endWord(p);
            lineBreak();
            p += p[1] == '\n' ? 2 : 3;
        } else if (c == '\\' && p + 1 < end && isAsciiPunct(p[1])) {
            endWord(p);
            addChars(p + 1, 1);
            p += 2;
        } else if (isControl(c)) {
            endWord(p);
            ++p;
        } else if (c == '*' || c == '_') {
            const int n = runLength(p, end, c);
            if (emphasisSize_ > 0 && p == emphasis_[emphasisSize_ - 1].closer) {
                const int count = emphasis_[emphasisSize_ - 1].count;
                endWord(p);
                flushRun();
                --emphasisSize_;
                format(MarkdownFormatType::Emphasis, count, false);
                p += ImMin(count, n);
                continue;
            }
            bool opened = false;
            // A run of three opens both, double outside single.
            const bool both = n == 3 && emphasisSize_ == 0;
            if (both || (n <= 2 && emphasisSize_ < 2 && (emphasisSize_ == 0 || emphasis_[0].count != n))) {
                const char prev = p > begin ? p[-1] : ' ';
                const char next = p + n < end ? p[n] : ' ';
                const bool canOpen = !isSpace(next) && (c == '*' || !isAlnum(prev));
                const char* bound = emphasisSize_ > 0 ? emphasis_[emphasisSize_ - 1].closer : end;
                const char* closer = nullptr;
                if (canOpen && findCloser(p + n, bound, c, n, closer)) {
                    endWord(p);
                    flushRun();
                    if (both) {
                        // Closed by the same run of three: single first.
                        format(MarkdownFormatType::Emphasis, 2, true);
                        emphasis_[emphasisSize_++] = Emphasis{closer + 1, 2};
                        format(MarkdownFormatType::Emphasis, 1, true);
                        emphasis_[emphasisSize_++] = Emphasis{closer, 1};
                    } else {
                        format(MarkdownFormatType::Emphasis, n, true);
                        emphasis_[emphasisSize_++] = Emphasis{closer, n};
                    }
                    opened = true;
                }
            }
            if (!opened) {
                addChars(p, n);
            }
            p += n;
        } else if (c == '[' || (c == '!' && p + 1 < end && p[1] == '[')) {
            LinkSpan span;
            const bool image = c == '!';
            const char* open = image ? p + 1 : p;
            const char* bound = emphasisSize_ > 0 ? emphasis_[emphasisSize_ - 1].closer : end;
            if (parseLink(open, bound, span)) {
                endWord(p);
                if (image) {
                    renderImage(span);
                } else {
                    renderLink(span);
                }
                p = span.after;
            } else {
                addChars(p, static_cast<int>(open + 1 - p));
                p = open + 1;
            }
        } else {
            if (!wordBegin) {
                wordBegin = p;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                unsigned int cp;
                const int n = decodeUtf8(p, end, cp);
                wordWidth += advance(cp);
                p += n;
            } else {
                wordWidth += advance(static_cast<unsigned char>(c));
                ++p;
            }
            // The plain ASCII that follows, the bulk of any text, in a tight loop.
            while (p < end && isPlainAscii(*p)) {
                wordWidth += font_->GetCharAdvance(static_cast<ImWchar>(*p));
                ++p;
            }
        }
    }
    endWord(p);
}

void Renderer::showTooltip(const MarkdownLinkCallbackData& data) {
    if (config_.tooltipCallback) {
        MarkdownTooltipCallbackData tip;
        tip.linkData = data;
        tip.linkIcon = config_.linkIcon ? config_.linkIcon : "";
        guarded([&] { config_.tooltipCallback(tip); });
        refreshFont();
        return;
    }
    ImGui::BeginTooltip();
    if (config_.linkIcon && config_.linkIcon[0] != '\0') {
        ImGui::TextUnformatted(config_.linkIcon);
        ImGui::SameLine();
    }
    ImGui::TextUnformatted(data.link, data.link + data.linkLength);
    ImGui::EndTooltip();
}

void Renderer::renderLink(const LinkSpan& span) {
    flushRun();
    format(MarkdownFormatType::Link, 0, true, false);
    inLink_ = true;
    linkHovered_ = false;
    linkPieces_ = 0;
    plainText(span.textBegin, span.textEnd);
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
        MarkdownLinkCallbackData data;
        data.text = span.textBegin;
        data.textLength = static_cast<int>(span.textEnd - span.textBegin);
        data.link = span.linkBegin;
        data.linkLength = static_cast<int>(span.linkEnd - span.linkBegin);
        data.userData = config_.userData;
        data.isImage = false;
        showTooltip(data);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && config_.linkCallback) {
            guarded([&] { config_.linkCallback(data); });
            refreshFont();
        }
    }
    format(MarkdownFormatType::Link, 0, false, hovered);
}

void Renderer::renderImage(const LinkSpan& span) {
    MarkdownLinkCallbackData data;
    data.text = span.textBegin;
    data.textLength = static_cast<int>(span.textEnd - span.textBegin);
    data.link = span.linkBegin;
    data.linkLength = static_cast<int>(span.linkEnd - span.linkBegin);
    data.userData = config_.userData;
    data.isImage = true;

    MarkdownImageData image;
    if (config_.imageCallback) {
        guarded([&] { image = config_.imageCallback(data); });
        refreshFont();
    }
    const bool sizeOk =
        std::isfinite(image.size.x) && std::isfinite(image.size.y) && image.size.x > 0.0f && image.size.y > 0.0f;
    if (!image.isValid || !sizeOk) {
        plainText(span.textBegin, span.textEnd);
        return;
    }
    const ImVec2 size(ImMin(image.size.x, kMaxImageSide), ImMin(image.size.y, kMaxImageSide));
    const float border = image.border_col.w > 0.0f ? 2.0f : 0.0f;
    const float width = size.x + border;

    flushRun();
    const bool lineHasContent = !lineEmpty_;
    float gap = (pendingSpace_ && lineHasContent) ? spaceWidth_ : 0.0f;
    pendingSpace_ = false;
    if (lineHasContent && x_ + gap + width > rightX_) {
        newLine();
        gap = 0.0f;
    }
    if (!lineEmpty_) {
        ImGui::SameLine(0.0f, gap);
    }
    ImGui::Image(image.user_texture_id, size, image.uv0, image.uv1, image.tint_col, image.border_col);
    const ImVec2 rmin = ImGui::GetItemRectMin();
    const ImVec2 rmax = ImGui::GetItemRectMax();
    x_ = rmax.x;
    lineEmpty_ = false;
    if (image.useLinkCallback ? hoverable(rmin, rmax) : ImGui::IsItemHovered()) {
        if (image.useLinkCallback) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            showTooltip(data);
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && config_.linkCallback) {
                guarded([&] { config_.linkCallback(data); });
                refreshFont();
            }
        } else if (config_.tooltipCallback) {
            showTooltip(data);
        }
    }
}

} // namespace

void defaultMarkdownFormatCallback(const MarkdownFormatInfo& info, bool start) {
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
    if (renderer.error) {
        std::rethrow_exception(renderer.error);
    }
}

} // namespace md
