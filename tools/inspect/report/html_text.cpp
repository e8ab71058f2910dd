#include "inspect/report/html_text.h"

#include "inspect/snx_database.h"
#include "platform/sjis_text.h"

namespace tarnpak::inspect {

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
}

void AppendMessageHtml(std::string& out, std::string_view stored) {
  std::string expanded;
  ExpandPhrases(expanded, stored);
  AppendTextHtml(out, expanded);
}

void AppendTextHtml(std::string& out, std::string_view sjis) {
  std::string shown;
  AppendShownText(shown, sjis, TextMode::kUtf8);
  // The shown form escapes '"' so that a quoted listing line shows where a
  // string ends; a page marks that by its styling, so the quote stands as it
  // is. "\\" stays doubled: it tells a stored backslash from an escape.
  std::string plain;
  plain.reserve(shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 1 < shown.size() && (shown[i + 1] == '"' || shown[i + 1] == '\\')) {
      if (shown[i + 1] == '\\') plain += '\\';
      plain += shown[++i];
    } else {
      plain += shown[i];
    }
  }
  AppendEscaped(out, plain);
}

}  // namespace tarnpak::inspect
