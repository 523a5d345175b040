#pragma once
// A small markdown renderer for Dear ImGui windows.
//
// It draws headings, single and double emphasis, unordered lists (nested by
// indentation), links, images (through a callback), horizontal rules and
// paragraphs wrapped at the window's width into the current ImGui window.
// Fonts and separators of headings, emphasis fonts and link behaviour are
// chosen by the configuration record: a format callback is told where each
// element starts and ends and may push fonts or colours there.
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

// A link or an image reference found in the text: [text](link) or ![text](link).
struct MarkdownLinkCallbackData {
    const char* text = nullptr;
    int textLength = 0;
    const char* link = nullptr;
    int linkLength = 0;
    void* userData = nullptr;
    bool isImage = false;
};

struct MarkdownTooltipCallbackData {
    MarkdownLinkCallbackData linkData;
    const char* linkIcon = "";
};

// What the image callback returns for ![text](link).
struct MarkdownImageData {
    bool isValid = false;         // false: the reference is drawn as plain text
    bool useLinkCallback = false; // clicking the image calls the link callback
    ImTextureID user_texture_id = nullptr;
    ImVec2 size = ImVec2(100.0f, 100.0f);
    ImVec2 uv0 = ImVec2(0, 0);
    ImVec2 uv1 = ImVec2(1, 1);
    ImVec4 tint_col = ImVec4(1, 1, 1, 1);
    ImVec4 border_col = ImVec4(0, 0, 0, 0);
};

struct MarkdownHeadingFormat {
    ImFont* font = nullptr; // none: the current default font
    bool separator = true;  // a separator line under the heading
};

using MarkdownLinkCallback = void (*)(MarkdownLinkCallbackData data);
using MarkdownTooltipCallback = void (*)(MarkdownTooltipCallbackData data);
using MarkdownImageCallback = MarkdownImageData (*)(MarkdownLinkCallbackData data);
using MarkdownFormatCallback = void (*)(const MarkdownFormatInfo& info, bool start);

// The format callback used when a configuration sets none of its own:
// headings use their format's font and separator (with an empty line before
// and after), links are drawn in the link colour, other elements change
// nothing. The renderer itself underlines a hovered link in its text colour.
void defaultMarkdownFormatCallback(const MarkdownFormatInfo& info, bool start);

struct MarkdownConfig {
    static constexpr int NUMHEADINGS = 3;

    MarkdownLinkCallback linkCallback = nullptr;
    MarkdownTooltipCallback tooltipCallback = nullptr;
    MarkdownImageCallback imageCallback = nullptr;
    const char* linkIcon = "";
    MarkdownHeadingFormat headingFormats[NUMHEADINGS] = {};
    void* userData = nullptr;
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
// __double__ emphasis (***both***), [text](link), ![text](link), backslash
// escapes.
// Markup that does not close is shown as it stands. Any bytes are accepted
// (NULs and other control characters are not drawn).
//
// A click on a link calls the link callback; hovering shows the tooltip
// (the tooltip callback's, or the link icon and the link). An exception
// thrown by a callback comes out of Markdown once the whole text is drawn,
// with every start of the format callback matched by its end.
void Markdown(const char* text, std::size_t length, const MarkdownConfig& config);

// The bytes that Markdown's scans over its texts have examined on the
// calling thread so far (splitting lines, parsing inline markup, measuring
// words). It grows in proportion to the text drawn, whatever the markup;
// tests read it to check that.
std::size_t markdownBytesExamined();

} // namespace md
