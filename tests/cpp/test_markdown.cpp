// The markdown renderer in a headless ImGui context: format callback calls,
// wrapping, lists, links, images, rules and malformed input.
#include "ui/Markdown.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct FormatCall {
    md::MarkdownFormatType type;
    int level;
    bool start;
    bool hovered;
    ImVec2 cursor;  // cursor position when the call was made
    ImVec2 itemMin; // last item rectangle (meaningful at an end call)
    ImVec2 itemMax;
};

// Everything the format callback sees.
struct Recorder {
    std::vector<FormatCall> calls;
    ImFont* emphasisFont = nullptr;
    // Stack discipline of the format calls: false once an end did not match
    // the innermost open start.
    std::vector<md::MarkdownFormatType> open;
    bool nestingOk = true;
};

// The recorder of the running test.
Recorder* recorder = nullptr;

void recordingFormat(const md::MarkdownFormatInfo& info, bool start) noexcept {
    Recorder* r = recorder;
    if (start) {
        r->open.push_back(info.type);
    } else if (r->open.empty() || r->open.back() != info.type) {
        r->nestingOk = false;
    } else {
        r->open.pop_back();
    }
    // Recorded before the callback draws anything (a heading's separator).
    r->calls.push_back(FormatCall{info.type, info.level, start, info.itemHovered, ImGui::GetCursorScreenPos(),
                                  ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    if (info.type == md::MarkdownFormatType::Emphasis && r->emphasisFont) {
        // Emphasis in a bigger font: the renderer must measure with it.
        if (start) {
            ImGui::PushFont(r->emphasisFont);
        } else {
            ImGui::PopFont();
        }
    } else {
        md::defaultMarkdownFormatCallback(info, start);
    }
}

const ImVec4 kSeparatorColour(1.0f, 0.0f, 1.0f, 1.0f);

class MarkdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 600.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        io.Fonts->AddFontDefault();
        ImFontConfig big;
        big.SizePixels = 26.0f;
        bigFont_ = io.Fonts->AddFontDefault(&big);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        // A colour nothing else uses, to find separator lines in the draw list.
        ImGui::GetStyle().Colors[ImGuiCol_Separator] = kSeparatorColour;

        config_.formatCallback = recordingFormat;
        recorder = &recorder_;
    }

    void TearDown() override {
        ImGui::DestroyContext(context_);
        recorder = nullptr;
    }

    // One frame with a fixed window holding the markdown text. Records the
    // cursor before and after the text, the furthest x reached, the mouse
    // cursor asked for and the tooltip shown, if any.
    void frame(const std::string& text, ImVec2 windowSize = ImVec2(400.0f, 400.0f)) {
        recorder_.calls.clear();
        recorder_.open.clear();
        beginWindow(windowSize);
        before_ = ImGui::GetCursorScreenPos();
        rightEdge_ = before_.x + ImGui::GetContentRegionAvail().x;
        // ImGui's text log records what was drawn, item by item.
        ImGui::LogToBuffer();
        md::Markdown(text.data(), text.size(), config_);
        drawn_.clear();
        for (const char c : std::string(ImGui::GetCurrentContext()->LogBuffer.c_str())) {
            if (c != ' ' && c != '\n') {
                drawn_ += c;
            }
        }
        ImGui::LogFinish();
        after_ = ImGui::GetCursorScreenPos();
        maxX_ = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x;
        separators_ = countSeparators(ImGui::GetWindowDrawList());
        vertices_ = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        ImGui::End();
        mouseCursor_ = ImGui::GetMouseCursor();
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        tooltipShown_ = tooltip && tooltip->Active;
        tooltipWidth_ = tooltipShown_ ? tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x : 0.0f;
        ImGui::Render();
    }

    // A new frame and the fixed window the text goes into.
    static void beginWindow(ImVec2 size) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(size);
        ImGui::Begin("markdown", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    }

    float lines() const { return (after_.y - before_.y) / ImGui::GetTextLineHeightWithSpacing(); }

    // Horizontal lines drawn in the separator colour (each is one quad).
    static int countSeparators(const ImDrawList* list) {
        const ImU32 colour = ImGui::ColorConvertFloat4ToU32(kSeparatorColour);
        int vertices = 0;
        for (const ImDrawVert& v : list->VtxBuffer) {
            vertices += v.col == colour;
        }
        return vertices / 4;
    }

    std::vector<FormatCall> calls(md::MarkdownFormatType type) const {
        std::vector<FormatCall> out;
        for (const FormatCall& c : recorder_.calls) {
            if (c.type == type) {
                out.push_back(c);
            }
        }
        return out;
    }

    ImGuiContext* context_ = nullptr;
    ImFont* bigFont_ = nullptr;
    Recorder recorder_;
    md::MarkdownConfig config_;
    ImVec2 before_;
    ImVec2 after_;
    float rightEdge_ = 0.0f;
    float maxX_ = 0.0f;
    int separators_ = 0;
    int vertices_ = 0; // in the window's draw list
    // The characters drawn by the last frame, without spaces and line ends
    // (up to a tooltip, whose window ends ImGui's text log).
    std::string drawn_;
    ImGuiMouseCursor mouseCursor_ = ImGuiMouseCursor_Arrow;
    bool tooltipShown_ = false;
    float tooltipWidth_ = 0.0f; // of what the tooltip shows
};

using T = md::MarkdownFormatType;

TEST_F(MarkdownTest, FormatCallbackSeesEveryElementInOrder) {
    config_.headingFormats[0].font = bigFont_;
    config_.headingFormats[1].separator = false;
    frame("# One\n"
          "## Two\n"
          "### Three\n"
          "#### Four ####\n"
          "Some *single* and **double** text, __under__ and _score_ with a [link](http://a.b).\n"
          "* item\n"
          "  * nested **bold**\n"
          "- back\n");
    struct Expected {
        T type;
        int level;
        bool start;
    };
    const std::vector<Expected> expected = {
        {T::Heading, 1, true},        {T::Heading, 1, false},       {T::Heading, 2, true},
        {T::Heading, 2, false},       {T::Heading, 3, true},        {T::Heading, 3, false},
        {T::Heading, 4, true},        {T::Heading, 4, false},       {T::NormalText, 0, true},
        {T::Emphasis, 1, true},       {T::Emphasis, 1, false},      {T::Emphasis, 2, true},
        {T::Emphasis, 2, false},      {T::Emphasis, 2, true},       {T::Emphasis, 2, false},
        {T::Emphasis, 1, true},       {T::Emphasis, 1, false},      {T::Link, 0, true},
        {T::Link, 0, false},          {T::NormalText, 0, false},    {T::UnorderedList, 1, true},
        {T::UnorderedList, 1, false}, {T::UnorderedList, 2, true},  {T::Emphasis, 2, true},
        {T::Emphasis, 2, false},      {T::UnorderedList, 2, false}, {T::UnorderedList, 1, true},
        {T::UnorderedList, 1, false},
    };
    ASSERT_EQ(recorder_.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder_.calls[i].type, expected[i].type);
        EXPECT_EQ(recorder_.calls[i].level, expected[i].level);
        EXPECT_EQ(recorder_.calls[i].start, expected[i].start);
    }
    EXPECT_TRUE(recorder_.nestingOk);

    // Heading 1 uses its big font, and headings 1, 3 and 4 (format 3) draw
    // a separator; heading 2's format has none.
    EXPECT_EQ(separators_, 3);
    const std::vector<FormatCall> headings = calls(T::Heading);
    const float h1Height = headings[1].itemMax.y - headings[1].itemMin.y;
    const float h3Height = headings[5].itemMax.y - headings[5].itemMin.y;
    EXPECT_GT(h1Height, 1.5f * h3Height);

    // List items are indented by nesting depth; the third is back at depth 1.
    const std::vector<FormatCall> items = calls(T::UnorderedList);
    EXPECT_GT(items[2].cursor.x, items[0].cursor.x);
    EXPECT_FLOAT_EQ(items[4].cursor.x, items[0].cursor.x);
    EXPECT_GT(items[0].cursor.x, before_.x);
}

TEST_F(MarkdownTest, ParagraphsWrapAtTheWindowWidth) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    std::string paragraph;
    for (int i = 0; i < 8; ++i) {
        paragraph += sentence;
    }
    frame(paragraph, ImVec2(800.0f, 400.0f));
    const float wide = lines();
    frame(paragraph, ImVec2(200.0f, 400.0f));
    const float narrow = lines();
    EXPECT_GE(wide, 1.0f);
    EXPECT_GE(narrow, 3.0f * wide);
    EXPECT_LE(maxX_, rightEdge_ + 1.0f);

    // Words keep flowing across a font change, still inside the window.
    recorder_.emphasisFont = bigFont_;
    frame(sentence + "**" + sentence + "** " + sentence + "*" + sentence + "*", ImVec2(200.0f, 600.0f));
    EXPECT_GE(lines(), 6.0f);
    EXPECT_LE(maxX_, rightEdge_ + 1.0f);

    // Words on one line are one space apart, also across a style change.
    recorder_.emphasisFont = nullptr;
    frame("left *middle* right");
    const std::vector<FormatCall> em = calls(T::Emphasis);
    ASSERT_EQ(em.size(), 2u);
    const float space = ImGui::GetFont()->GetCharAdvance(' ');
    EXPECT_NEAR(em[1].itemMin.x - em[0].itemMax.x, space, 0.01f); // "left" .. "middle"
    EXPECT_FLOAT_EQ(em[1].itemMin.y, em[0].itemMin.y);
    EXPECT_NEAR(lines(), 1.0f, 0.01f);

    // A wrap position pushed by the caller is honoured.
    frame(paragraph, ImVec2(800.0f, 400.0f));
    const float unpushed = lines();
    beginWindow(ImVec2(800.0f, 400.0f));
    ImGui::PushTextWrapPos(200.0f);
    const float top = ImGui::GetCursorScreenPos().y;
    md::Markdown(paragraph.data(), paragraph.size(), config_);
    EXPECT_GE((ImGui::GetCursorScreenPos().y - top) / ImGui::GetTextLineHeightWithSpacing(), 3.0f * unpushed);
    EXPECT_LE(ImGui::GetCurrentWindow()->DC.CursorMaxPos.x, 201.0f);
    ImGui::PopTextWrapPos();
    ImGui::End();
    ImGui::Render();

    // A word wider than the window is cut instead of overflowing.
    frame(std::string(300, 'W'), ImVec2(200.0f, 600.0f));
    EXPECT_GE(lines(), 5.0f);
    EXPECT_LE(maxX_, rightEdge_ + 1.0f);

    // Consecutive lines join into one paragraph; a blank line or a forced
    // break (two trailing spaces, a trailing backslash) starts a new line.
    struct Case {
        const char* text;
        float lines;
    };
    for (Case c : {Case{"one\ntwo\nthree", 1}, Case{"one\n\ntwo", 3}, Case{"one  \ntwo", 2}, Case{"one\\\ntwo", 2},
                   Case{"one\r\ntwo\r\n", 1}}) {
        SCOPED_TRACE(c.text);
        frame(c.text);
        EXPECT_NEAR(lines(), c.lines, 0.01f);
    }
}

TEST_F(MarkdownTest, AHoveredLinkIsUnderlinedWithItsAddressInATooltipAndAClickDoesNothing) {
    const std::string text = "Go [to the docs](https://example.org/docs) now.";
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(700.0f, 500.0f); // outside the window
    frame(text);
    const std::vector<FormatCall> link = calls(T::Link);
    ASSERT_EQ(link.size(), 2u);
    EXPECT_FALSE(link[1].hovered);
    EXPECT_FALSE(tooltipShown_);
    EXPECT_EQ(mouseCursor_, ImGuiMouseCursor_Arrow);
    EXPECT_EQ(drawn_, "Gotothedocsnow.");
    const ImVec2 centre((link[1].itemMin.x + link[1].itemMax.x) * 0.5f,
                        (link[1].itemMin.y + link[1].itemMax.y) * 0.5f);
    const int plainVertices = vertices_;

    // Hovered: underlined (one more line in the draw list), the hand cursor
    // and the address in a tooltip.
    io.MousePos = centre;
    frame(text);
    EXPECT_TRUE(calls(T::Link)[1].hovered);
    EXPECT_TRUE(tooltipShown_);
    EXPECT_EQ(mouseCursor_, ImGuiMouseCursor_Hand);
    EXPECT_FLOAT_EQ(tooltipWidth_, ImGui::CalcTextSize("https://example.org/docs").x);
    EXPECT_GT(vertices_, plainVertices);
    const int hoveredVertices = vertices_;

    // A click, held and let go, draws the same as hovering and changes
    // nothing.
    const std::vector<FormatCall> hovered = recorder_.calls;
    for (const bool down : {true, true, false}) {
        io.MouseDown[0] = down;
        frame(text);
        EXPECT_EQ(recorder_.calls.size(), hovered.size());
        EXPECT_TRUE(calls(T::Link)[1].hovered);
        EXPECT_TRUE(tooltipShown_);
        EXPECT_EQ(vertices_, hoveredVertices);
        EXPECT_TRUE(recorder_.nestingOk);
    }

    // Pressing a link claims the mouse: dragging from it does not move the
    // window, while dragging from plain space does.
    auto movable = [&](ImVec2 mouse, bool down) {
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Once);
        ImGui::SetNextWindowSize(ImVec2(400.0f, 400.0f));
        ImGui::Begin("movable", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
        md::Markdown(text.data(), text.size(), config_);
        const ImVec2 pos = ImGui::GetWindowPos();
        ImGui::End();
        ImGui::Render();
        return pos;
    };
    const ImVec2 far(700.0f, 500.0f);
    const ImVec2 plain(300.0f, 300.0f);
    const ImVec2 offset(60.0f, 40.0f);
    movable(far, false);
    for (const ImVec2& start : {centre, plain}) {
        movable(start, false);
        movable(start, true);
        movable(ImVec2(start.x + offset.x, start.y + offset.y), true);
        movable(ImVec2(start.x + offset.x, start.y + offset.y), true);
        const ImVec2 pos = movable(far, false);
        if (start.x == centre.x) {
            EXPECT_FLOAT_EQ(pos.x, 0.0f);
            EXPECT_FLOAT_EQ(pos.y, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(pos.x, offset.x);
            EXPECT_FLOAT_EQ(pos.y, offset.y);
        }
    }
}

TEST_F(MarkdownTest, ImagesShowTheirTextOnly) {
    // The alternative text as plain text, one space from the words around
    // it; hovering it shows nothing more.
    const std::string text = "see ![a tank](sprites/tank.png) here";
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(700.0f, 500.0f);
    frame(text);
    EXPECT_EQ(drawn_, "seeatankhere");
    EXPECT_NEAR(lines(), 1.0f, 0.01f);
    EXPECT_TRUE(calls(T::Link).empty());
    const float width = ImGui::CalcTextSize("see a tank here").x;
    EXPECT_NEAR(maxX_ - before_.x, width, 1.0f);
    for (const bool down : {false, true, false}) {
        io.MousePos = ImVec2(before_.x + ImGui::CalcTextSize("see a t").x, before_.y + 4.0f);
        io.MouseDown[0] = down;
        frame(text);
        EXPECT_FALSE(tooltipShown_);
        EXPECT_EQ(mouseCursor_, ImGuiMouseCursor_Arrow);
        EXPECT_EQ(drawn_, "seeatankhere");
    }
}

TEST_F(MarkdownTest, EveryCharacterIsDrawnOnceAndMarkupNever) {
    config_.headingFormats[0].separator = false;
    struct Case {
        std::string text;
        std::string drawn; // without spaces and line ends
    };
    const std::vector<Case> cases = {
        {"left *middle* right", "leftmiddleright"},
        {"**bold**, __under__ and _one_", "bold,underandone"},
        {"***both*** ___too___", "bothtoo"},
        {"***a** b*", "***a**b*"},
        {"a\\*b\\* c \\\\ d\\e", "a*b*c\\d\\e"},
        {"*a", "*a"},
        {"2 * 3 * 4", "2*3*4"},
        {"snake_case_name", "snake_case_name"},
        {"Go [to the docs](x \"title\") now.", "Gotothedocsnow."},
        {"[a](b", "[a](b"},
        {"![alt text](img.png)", "alttext"},
        {"# Head #\n####### x", "Head#######x"},
        {"* item\n  - sub\n+ third", "itemsubthird"},
        {"one\\\ntwo  \nthree", "onetwothree"},
        {std::string("a\0b\x01"
                     "c\x7f",
                     6),
         "abc"},
        {"\xff\xc3(", "\xff\xc3("},
        // Links and images that do not close, brackets that do not open.
        {"[a](b c)", "[a](bc)"},
        {"[a]([a]([a](", "[a]([a]([a]("},
        {"![a](![a](", "![a](![a]("},
        {"[a](b \"c) [a](b \"c\" d)", "[a](b\"c)[a](b\"c\"d)"},
        {"[[a]](b) a](b) ](x)", "[[a]](b)a](b)](x)"},
        {"[a\\](b)", "[a](b)"},
        {"*[a](", "*[a]("},
        {"*[a](*", "[a]("},
        {"\\\\\\", "\\\\"},
        // Backticks are text.
        {"`a` *b*", "`a`b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        frame(c.text);
        EXPECT_EQ(drawn_, c.drawn);
    }
    // Cutting words that are wider than the window loses nothing.
    const std::string word(300, 'W');
    frame(word + " " + word, ImVec2(150.0f, 600.0f));
    EXPECT_EQ(drawn_, word + word);
    EXPECT_GE(lines(), 10.0f);
}

TEST_F(MarkdownTest, HorizontalRulesBecomeSeparators) {
    struct Case {
        const char* text;
        int separators;
    };
    for (Case c : {Case{"a\n---\nb", 1}, Case{"***\n", 1}, Case{"_ _ _", 1}, Case{" - - - -\n\n* * *", 2},
                   Case{"--", 0}, Case{"-*-", 0}, Case{"--- x", 0}}) {
        SCOPED_TRACE(c.text);
        frame(c.text);
        EXPECT_EQ(separators_, c.separators);
    }
}

TEST_F(MarkdownTest, MalformedInputRendersWithBalancedCallbacks) {
    const std::string nul("a\0b\0\0*c\0*", 10);
    const std::vector<std::string> cases = {
        "*",
        "**",
        "***",
        "****",
        "*a",
        "a*",
        "**a*",
        "*a**",
        "**a",
        "_a_b",
        "a_b_",
        "* *",
        "*\n*",
        "**a *b** c*",
        "*a [b*](c)*",
        "**[x](y)**",
        "*_a_*",
        "__a_",
        "[",
        "[a",
        "[a]",
        "[a](",
        "[a](b",
        "[a](b \"t",
        "[a](b \"t\")",
        "[](x)",
        "[a]()",
        "[[a](b)](c)",
        "![",
        "![a",
        "![a](",
        "![](b)",
        "!",
        "#",
        "# ",
        "#######",
        "####### x",
        "#a",
        "# **x",
        "-",
        "- ",
        "+",
        "\t\t\t* x",
        "\\",
        "a\\",
        "\\*a*",
        "a  ",
        "  \n  \n",
        "\n\n\n",
        "\r",
        "\r\n\r\n",
        "\xff\xfe\xfd",
        "\xe2\x82",
        "a\xf0\x9f",
        "\xc3",
        nul,
        std::string(1, '\0'),
        std::string(5000, '*'),
        std::string(5000, '_'),
        std::string(3000, '['),
        std::string(2000, '#') + " x",
        std::string(4000, 'x'),
    };
    std::string deep;
    for (int i = 0; i < 40; ++i) {
        deep += std::string(static_cast<std::size_t>(2 * i), ' ') + "* level\n";
    }
    std::vector<std::string> all = cases;
    all.push_back(deep);
    std::string mixed;
    for (const std::string& c : cases) {
        mixed += c + "\n";
    }
    all.push_back(mixed);

    std::size_t formatCalls = 0;
    for (const std::string& text : all) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
        // An exact-size copy, so nothing past the end is there to be read.
        std::vector<char> exact(text.begin(), text.end());
        recorder_.calls.clear();
        recorder_.open.clear();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(120.0f, 200.0f));
        ImGui::Begin("malformed", nullptr, ImGuiWindowFlags_NoSavedSettings);
        md::Markdown(exact.empty() ? "" : exact.data(), exact.size(), config_);
        ImGui::End();
        ImGui::Render();
        EXPECT_TRUE(recorder_.nestingOk);
        EXPECT_TRUE(recorder_.open.empty());
        formatCalls += recorder_.calls.size();
    }
    EXPECT_GT(formatCalls, 2 * cases.size()); // the texts were really drawn

    // Random texts over markdown's special characters and broken UTF-8,
    // in windows down to no width at all.
    const char alphabet[] = "*_[]()!#-+ \t\n\r\\\"x\0\xff\xc3\xa9\xe2\x82\xf0";
    unsigned int seed = 12345u;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fffu;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<char> text(next() % 120);
        for (char& c : text) {
            c = alphabet[next() % (sizeof(alphabet) - 1)];
        }
        SCOPED_TRACE(testing::PrintToString(std::string(text.begin(), text.end())));
        recorder_.calls.clear();
        recorder_.open.clear();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(next() % 160), 300.0f));
        ImGui::Begin("fuzz", nullptr, ImGuiWindowFlags_NoSavedSettings);
        md::Markdown(text.empty() ? "" : text.data(), text.size(), config_);
        ImGui::End();
        ImGui::Render();
        EXPECT_TRUE(recorder_.nestingOk);
        EXPECT_TRUE(recorder_.open.empty());
        formatCalls += recorder_.calls.size();
    }
    EXPECT_GT(formatCalls, 1000u);

    // Unclosed emphasis is shown as it stands: no emphasis call at all.
    for (const char* text : {"*a", "a*", "**a", "2 * 3 * 4", "snake_case_name", "** a **"}) {
        SCOPED_TRACE(text);
        frame(text);
        EXPECT_TRUE(calls(T::Emphasis).empty());
    }

    // A run of three is double emphasis around single emphasis.
    frame("***x***");
    const std::vector<FormatCall> both = calls(T::Emphasis);
    ASSERT_EQ(both.size(), 4u);
    EXPECT_TRUE(both[0].level == 2 && both[0].start && both[1].level == 1 && both[1].start);
    EXPECT_TRUE(both[2].level == 1 && !both[2].start && both[3].level == 2 && !both[3].start);

    // Outside a frame or without a context nothing happens.
    md::Markdown("# x", 3, config_);
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    md::Markdown("# x", 3, config_);
    context_ = ImGui::CreateContext();
}

TEST_F(MarkdownTest, EmphasisClosesAtTheFirstRunThatCan) {
    // The first later run of the same character and length that may close
    // (not after a space; '_' not before a letter or digit) closes, if it
    // comes before the closer of the emphasis around; links are skipped
    // whole. "<1" starts single emphasis, ">2" ends double, "[ ]" a link.
    struct Case {
        const char* text;
        const char* drawn;
        const char* calls;
    };
    const Case cases[] = {
        {"*a *b*", "a*b", "<1 >1"},
        {"_a_b_", "a_b", "<1 >1"},
        {"x*a*x x_a_x", "xaxx_a_x", "<1 >1"},
        {"*a **b** c*", "abc", "<1 <2 >2 >1"},
        {"**a *b* c**", "abc", "<2 <1 >1 >2"},
        {"**a**b**", "ab**", "<2 >2"},
        {"*a**b*", "a**b", "<1 >1"},
        {"*a\\*b*", "a*b", "<1 >1"},
        {"*_a_*", "_a_", "<1 >1"},
        {"*a _b* c_", "a_bc_", "<1 >1"},
        {"*a*b*c*", "abc", "<1 >1 <1 >1"},
        {"***a***", "a", "<2 <1 >1 >2"},
        {"**a ***b*** c**", "a***b***c", "<2 >2"},
        {"*a [b*](c)*", "ab*", "<1 [ ] >1"},
        {"[*a](b)*", "*a*", "[ ]"},
        {"*a\n\nb*", "*ab*", ""},
        {"** a** *a *", "**a***a*", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame(c.text);
        std::string seen;
        for (const FormatCall& call : recorder_.calls) {
            if (call.type == T::Emphasis) {
                seen += (call.start ? "<" : ">") + std::to_string(call.level) + " ";
            } else if (call.type == T::Link) {
                seen += call.start ? "[ " : "] ";
            }
        }
        if (!seen.empty()) {
            seen.pop_back();
        }
        EXPECT_EQ(seen, c.calls);
        EXPECT_EQ(drawn_, c.drawn);
        EXPECT_TRUE(recorder_.nestingOk);
    }
}

TEST_F(MarkdownTest, WorkGrowsLinearlyWithTheTextWhateverItsMarkup) {
    // The bytes Markdown examines, for a text of k and of 2k units: twice
    // as many (and a few), never more than a small multiple of the length.
    // Markup that does not close used to be searched to the end of the
    // paragraph for each opening marker.
    struct Case {
        const char* prefix;
        const char* unit;
    };
    const Case cases[] = {
        {"", "lorem ipsum dolor sit amet, "},
        {"", "[a]("},
        {"", "![a]("},
        {"[a](b \"", "[a]("},
        {"", "[a](b \""},
        {"*", "[a]("},
        {"", "*[a]("},
        {"_", "![a]("},
        {"", "[a]([b]("},
        {"", "*a "},
        {"", "**a "},
        {"", "_a "},
        {"", "*a **b _c __d "},
        {"**x ", "*a "},
        {"", "a*"},
        {"", "["},
        {"", "[a"},
        {"", "[a]"},
        {"", "]("},
        {"", "[[a]]("},
        {"", "\\"},
        {"", "\\["},
        {"", "x"},
        {"", "*"},
        {"", "`"},
        {"", "[a](b) "},
        {"", "*a\n"},
        {"", "a  \n"},
        {"# ", "[a]("},
        {"* ", "*[a]("},
        {"", "\xc3\xa9\xff"},
    };
    auto text = [](const Case& c, std::size_t units) {
        std::string t = c.prefix;
        for (std::size_t i = 0; i < units; ++i) {
            t += c.unit;
        }
        return t;
    };
    auto work = [this](const std::string& t, ImVec2 window) {
        const std::size_t before = md::markdownBytesExamined();
        frame(t, window);
        return md::markdownBytesExamined() - before;
    };
    for (const Case& c : cases) {
        const std::size_t units = 16384 / std::strlen(c.unit);
        const std::string once = text(c, units);
        const std::string twice = text(c, 2 * units);
        // A narrow window too: words wider than a line are cut.
        for (const ImVec2 window : {ImVec2(400.0f, 400.0f), ImVec2(60.0f, 400.0f)}) {
            SCOPED_TRACE(testing::PrintToString(std::string(c.prefix) + c.unit) + " in a window " +
                         std::to_string(window.x));
            const std::size_t small = work(once, window);
            const std::size_t large = work(twice, window);
            EXPECT_GE(small, once.size());
            EXPECT_LE(small, 12 * once.size());
            EXPECT_LE(large, 2 * small + 64);
        }
    }
}

TEST_F(MarkdownTest, MarkdownFromACallbackLeavesTheOuterTextWhole) {
    // A format callback that draws markdown of its own at a link: the text
    // around goes on as if nothing happened.
    config_.formatCallback = [](const md::MarkdownFormatInfo& info, bool start) noexcept {
        recordingFormat(info, start);
        static bool inner = false;
        if (info.type == md::MarkdownFormatType::Link && start && !inner) {
            inner = true;
            const std::string text = "*inner* words and [another](link) and some more to parse";
            md::MarkdownConfig plain;
            md::Markdown(text.data(), text.size(), plain);
            inner = false;
        }
    };
    frame("before *a [link](x) b* after **c**");
    EXPECT_EQ(drawn_, "beforeainnerwordsandanotherandsomemoretoparselinkbafterc");
    EXPECT_TRUE(recorder_.nestingOk);
    EXPECT_EQ(calls(T::Emphasis).size(), 4u);
}

} // namespace
