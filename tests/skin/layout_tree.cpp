/*
 * Builds a plain element tree from an XML skin file using GLib's GMarkup parser. `OnStart` creates
 * an element for each start tag and hangs it under the innermost open element, and `OnEnd` closes
 * that element. `LoadLayout` reads the whole file, strips a leading XML declaration, runs the
 * parser, and returns the root, or nullptr on a read or parse failure. Text content is not kept.
 */
#include "layout_tree.h"

#include <glib.h>

#include <fstream>
#include <sstream>

namespace tellaro::testing {
namespace {

// `root` owns the whole tree, and `open` is a stack of non-owning pointers to elements whose end
// tag is still to come.
struct ParseState {
  std::unique_ptr<LayoutElement> root;
  std::vector<LayoutElement*> open;
};

void OnStart(GMarkupParseContext*, const gchar* tag, const gchar** names, const gchar** values, gpointer data,
             GError**) {
  auto* state = static_cast<ParseState*>(data);
  auto element = std::make_unique<LayoutElement>();
  element->tag = tag;
  // GMarkup passes names and values as parallel arrays ending in a null name.
  for (int i = 0; names[i]; ++i) element->attributes[names[i]] = values[i];
  // The pointer is taken before the move, since `element` is empty afterwards.
  LayoutElement* raw = element.get();
  // With nothing open, the element becomes the root.
  if (state->open.empty()) state->root = std::move(element);
  else state->open.back()->children.push_back(std::move(element));
  state->open.push_back(raw);
}

void OnEnd(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  static_cast<ParseState*>(data)->open.pop_back();
}

}  // namespace

void LayoutElement::Walk(const std::function<void(const LayoutElement&)>& visit) const {
  visit(*this);
  for (const auto& child : children) child->Walk(visit);
}

std::unique_ptr<LayoutElement> LoadLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();

  // Only start and end callbacks are set, so text, passthrough and errors are not handled here.
  static const GMarkupParser kParser = {&OnStart, &OnEnd, nullptr, nullptr, nullptr};
  ParseState state;
  GMarkupParseContext* context = g_markup_parse_context_new(&kParser, G_MARKUP_TREAT_CDATA_AS_TEXT, &state, nullptr);
  // GMarkup takes no XML declaration; skip it.
  std::string body = xml;
  if (body.starts_with("<?xml")) body = body.substr(body.find("?>") + 2);
  const bool ok = g_markup_parse_context_parse(context, body.data(), static_cast<gssize>(body.size()), nullptr) &&
                  g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  // On failure the partly built tree is discarded with `state`.
  return ok ? std::move(state.root) : nullptr;
}

std::string SkinPath(const std::string& name) { return std::string(TELLARO_SOURCE_DIR) + "/skin/" + name; }

}  // namespace tellaro::testing
