// TEMPORARY: weak stand-ins so that the UI layer links before the markdown
// renderer (Markdown.cpp) is merged; its definitions replace these. Remove
// this file once Markdown.cpp is in.
#include "ui/Markdown.h"

#include <stdexcept>

namespace md {
__attribute__((weak)) void defaultMarkdownFormatCallback(const MarkdownFormatInfo&, bool) {}
__attribute__((weak)) void Markdown(const char*, std::size_t, const MarkdownConfig&) {
    throw std::runtime_error("The markdown renderer is not built in yet");
}
} // namespace md
