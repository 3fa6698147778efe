// Fills the desktop entry's and the AppStream file's names from the table of
// texts: {name} with the window's caption in English, the default for
// desktops, and {name-zh} with the Chinese one.
//
// usage: morvane-radio-names TEMPLATE OUTPUT   (XML-escaped for OUTPUT *.xml)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "link/texts.h"

namespace {

std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: morvane-radio-names TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "morvane-radio-names: cannot read " << argv[1] << '\n';
    return 1;
  }
  const std::string output = argv[2];
  const bool xml = output.ends_with(".xml");
  const auto name = [xml](morvane::Language language) {
    const std::string_view caption = morvane::Text(morvane::TextKey::WindowCaption, language);
    return xml ? XmlEscaped(caption) : std::string(caption);
  };
  const std::string english = name(morvane::Language::English);
  const std::string chinese = name(morvane::Language::Chinese);
  const std::string filled = morvane::FillText(text.str(), {{"name", english}, {"name-zh", chinese}});
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << filled;
  out.close();
  if (!out) {
    std::cerr << "morvane-radio-names: cannot write " << output << '\n';
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
