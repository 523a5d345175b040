#pragma once
// A small markdown renderer for Dear ImGui windows.
//
// It draws headings, single and double emphasis, unordered lists (nested by
// indentation), links, horizontal rules and paragraphs wrapped at the
// window's width into the current ImGui window; an image reference shows its
// alternative text. Fonts and separators of headings come from the
// configuration record, and its format callback is told where each element
// starts and ends and may push fonts or colours there.
#include <imgui.h>

#include <cstddef>

namespace md {

struct MarkdownConfig;

// What a format callback is told about the element starting or ending.
enum class MarkdownFormatType {
    NormalText,
    Heading,
    UnorderedList,
    Link,
    Emphasis,
};

struct MarkdownFormatInfo {
    MarkdownFormatType type = MarkdownFormatType::NormalText;
    // Heading level (1 for "#"), emphasis level (1 single, 2 double), list
    // nesting depth (1 for a top-level item); 0 for normal text.
    int level = 0;
    // For links: whether the link text is hovered (known once the text is
    // drawn, so set in the end call; false in the start call).
    bool itemHovered = false;
    const MarkdownConfig* config = nullptr;
};

struct MarkdownHeadingFormat {
    ImFont* font = nullptr; // none: the current default font
    bool separator = true;  // a separator line under the heading
};

// A format callback may not throw: it runs between the renderer's own
// ImGui calls, whose pushes and pops must stay matched.
using MarkdownFormatCallback = void (*)(const MarkdownFormatInfo& info, bool start) noexcept;

// The format callback used when a configuration sets none of its own:
// headings use their format's font and separator (with an empty line before
// and after), links are drawn in the link colour, other elements change
// nothing. The renderer itself underlines a hovered link in its text colour.
void defaultMarkdownFormatCallback(const MarkdownFormatInfo& info, bool start) noexcept;

struct MarkdownConfig {
    static constexpr int NUMHEADINGS = 3;

    MarkdownHeadingFormat headingFormats[NUMHEADINGS] = {};
    MarkdownFormatCallback formatCallback = defaultMarkdownFormatCallback;
};

// Renders `length` bytes of markdown text into the current ImGui window.
// Must be called between ImGui::Begin and ImGui::End of an open frame
// (elsewhere, or in a collapsed window, it draws nothing).
//
// Blocks, one per line: "# " to "###### " headings, "* ", "- " or "+ "
// list items (each 2 or more columns, or a tab, deeper is one level more),
// rules of three or more '-', '*' or '_', and paragraphs: consecutive lines
// joined, ended by a blank line, a line break forced by two trailing spaces
// or a trailing backslash. Inline: *single* / _single_ and **double** /
// __double__ emphasis (***both***), [text](link), ![text](link) (its text
// drawn as plain text), backslash escapes.
// Markup that does not close is shown as it stands. Any bytes are accepted
// (NULs and other control characters are not drawn).
//
// A hovered link is underlined, shows the hand cursor and a tooltip with its
// link; pressing it claims the mouse (the window does not move) and does
// nothing else.
void Markdown(const char* text, std::size_t length, const MarkdownConfig& config);

// The bytes that Markdown's scans over its texts have examined on the
// calling thread so far (splitting lines, parsing inline markup, measuring
// words). It grows in proportion to the text drawn, whatever the markup;
// tests read it to check that.
std::size_t markdownBytesExamined();

} // namespace md
