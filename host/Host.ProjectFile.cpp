/*
 * Reads a project's XML file into a TProjectFile and writes changed configuration values back into
 * such a file. ReadProjectFile takes the build configurations first, because parent links and
 * property groups are resolved through their keys, and fills in missing defaults last.
 * WriteProjectFile finds a configuration's groups by the same ConfigKeyOf test and edits the
 * parsed document in place, so that the rest of the file survives. Both stop through Fail, which
 * throws.
 */
#include "Host.ProjectFile.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "System.SysUtils.h"

namespace fs = std::filesystem;

namespace {

// These limits bound the work and memory one file can cost; the size, at most 16 MiB, is checked
// before the XML is parsed.
constexpr uintmax_t kMaxFileSize = 16u << 20;
constexpr size_t kMaxConfigs = 256;
constexpr size_t kMaxValues = 4096;
constexpr size_t kMaxFiles = 100000;

// Callers go on to use what they have just checked, so this must never return.
[[noreturn]] void Fail(const std::string& fileName, const std::string& what) {
  throw Exception("Project file " + fileName + ": " + what);
}

// "'$(Cfg_1)'!=''" names the configuration key Cfg_1; any other condition none.
std::string ConfigKeyOf(const std::string& condition) {
  // The whole condition has to match: one with a further "and" clause yields an empty key.
  // "'$(Cfg_1_Win32)'!=''" does match and yields Cfg_1_Win32, which the reader then skips unless a
  // configuration has that key.
  static const std::regex kKey(R"(^\s*'\$\(([A-Za-z_][A-Za-z0-9_]*)\)'\s*!=\s*''\s*$)");
  std::smatch m;
  return std::regex_match(condition, m, kKey) ? m[1].str() : std::string();
}

// "'$(Config)'==''" selects a default.
bool IsDefaultCondition(const std::string& condition, const char* name) {
  std::string want = std::string("'$(") + name + ")'==''";
  // Spaces are dropped first, so "'$(Config)' == ''" is accepted too.
  std::string c;
  for (char ch : condition)
    if (ch != ' ') c += ch;
  return c == want;
}

// In /p/app, "..\src\A.pas" becomes /p/src/A.pas. The path is tidied as text only, so the file
// need not exist and links are not followed.
std::string Absolute(const fs::path& folder, const std::string& path) {
  fs::path p(ProjectPath(path));
  return (p.is_absolute() ? p : folder / p).lexically_normal().string();
}

}  // namespace

std::string ProjectPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

TProjectFile ReadProjectFile(const std::string& fileName) {
  std::error_code ec;
  fs::path file = fs::absolute(fileName, ec);
  if (ec || !fs::is_regular_file(file, ec)) Fail(fileName, "no such file");
  if (fs::file_size(file, ec) > kMaxFileSize) Fail(fileName, "too large");

  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  if (!parsed) Fail(fileName, std::string("not well-formed XML (") + parsed.description() + ")");
  pugi::xml_node project = doc.child("Project");
  if (!project) Fail(fileName, "no <Project> element");

  TProjectFile result;
  result.FileName = file.lexically_normal().string();
  fs::path folder = file.parent_path();
  std::string mainSource;

  // The build configurations and their keys.
  std::map<std::string, std::string> nameOfKey;  // Cfg_1 -> Debug
  for (pugi::xml_node group : project.children("ItemGroup")) {
    for (pugi::xml_node item : group.children()) {
      std::string kind = item.name();
      if (kind == "BuildConfiguration") {
        if (result.Configs.size() >= kMaxConfigs) Fail(fileName, "too many build configurations");
        TProjectFileConfig config;
        config.Name = item.attribute("Include").value();
        config.Key = item.child_value("Key");
        config.Parent = item.child_value("CfgParent");
        if (config.Name.empty() || config.Key.empty()) Fail(fileName, "a build configuration without a name or key");
        nameOfKey[config.Key] = config.Name;
        result.Configs.push_back(std::move(config));
      } else if (kind == "DCCReference") {
        if (result.Files.size() >= kMaxFiles) Fail(fileName, "too many files");
        result.Files.push_back(Absolute(folder, item.attribute("Include").value()));
      } else if (kind == "DelphiCompile" && std::string(item.attribute("Include").value()) != "$(MainSource)") {
        // An explicit name here wins over the MainSource property, which is read later and only
        // fills an empty mainSource. An item that merely says $(MainSource) refers to that
        // property and is passed over.
        mainSource = item.attribute("Include").value();
      }
    }
  }
  // A file without configurations still gets one to hold values, found by the key Base.
  if (result.Configs.empty()) {
    TProjectFileConfig base;
    base.Name = base.Key = "Base";
    nameOfKey["Base"] = "Base";
    result.Configs.push_back(std::move(base));
  }
  // Parents are named by key in the file; keep them by name.
  for (TProjectFileConfig& c : result.Configs) {
    if (c.Parent.empty()) continue;
    auto it = nameOfKey.find(c.Parent);
    // The key map is complete by now, so a configuration may stand in the file before its parent.
    if (it == nameOfKey.end()) Fail(fileName, "configuration " + c.Name + " names an unknown parent " + c.Parent);
    c.Parent = it->second;
  }
  // Parents before children (and no cycles).
  std::vector<TProjectFileConfig> ordered;
  // Each pass moves over the configurations whose parent is already placed. From Debug, Release,
  // Base (both children of Base) the first pass takes only Base and the second takes Debug and
  // Release. A pass that places nothing can never be followed by one that does, so it ends the
  // loop as a cycle.
  while (!result.Configs.empty()) {
    size_t before = result.Configs.size();
    for (auto it = result.Configs.begin(); it != result.Configs.end();) {
      bool parentPlaced = it->Parent.empty();
      for (const auto& o : ordered) parentPlaced = parentPlaced || o.Name == it->Parent;
      if (parentPlaced) {
        ordered.push_back(std::move(*it));
        // erase returns the next element, so the iterator moves on only in the other branch.
        it = result.Configs.erase(it);
      } else {
        ++it;
      }
    }
    if (result.Configs.size() == before) Fail(fileName, "the build configurations' parents form a cycle");
  }
  result.Configs = std::move(ordered);
  if (!result.Configs.front().Parent.empty()) Fail(fileName, "no base configuration");

  // The property groups: the defaults, and each configuration's values.
  size_t values = 0;
  for (pugi::xml_node group : project.children("PropertyGroup")) {
    std::string condition = group.attribute("Condition").value();
    if (condition.empty()) {
      for (pugi::xml_node p : group.children()) {
        std::string name = p.name(), cond = p.attribute("Condition").value();
        // The first MainSource and AppType count, but for Config and Platform a later default
        // replaces an earlier one.
        if (name == "MainSource" && mainSource.empty()) mainSource = p.child_value();
        if (name == "Config" && IsDefaultCondition(cond, "Config")) result.DefaultConfig = p.child_value();
        if (name == "Platform" && IsDefaultCondition(cond, "Platform")) result.Platform = p.child_value();
        if (name == "AppType" && result.ProjectType.empty()) result.ProjectType = p.child_value();
      }
      continue;
    }
    std::string key = ConfigKeyOf(condition);
    auto name = nameOfKey.find(key);
    // An unsupported condition gives an empty key, which is never in the map because
    // configurations without a key were refused above.
    if (name == nameOfKey.end()) continue;  // a configuration's declaration, or another platform's values
    // The search below cannot leave this null: each name in the map was taken from a configuration
    // in the list.
    TProjectFileConfig* config = nullptr;
    for (auto& c : result.Configs)
      if (c.Name == name->second) config = &c;
    for (pugi::xml_node p : group.children()) {
      std::string pname = p.name();
      // The keys that declare the configuration tree are no values.
      if (pname == key || pname == "CfgParent" || nameOfKey.count(pname)) continue;
      // The count runs over all configurations together, not per group.
      if (++values > kMaxValues) Fail(fileName, "too many values");
      config->Values.emplace_back(pname, p.child_value());
    }
  }
  pugi::xml_node personality = project.child("ProjectExtensions");
  // The project type given here overrides AppType. Missing nodes read as empty text, so no check
  // for the element is needed.
  if (std::string type = personality.child_value("Borland.ProjectType"); !type.empty()) result.ProjectType = type;
  if (mainSource.empty()) Fail(fileName, "no main source");
  result.MainSource = Absolute(folder, mainSource);
  // Parents come first, so with Base, Debug and Release the second entry, Debug, is the default.
  if (result.DefaultConfig.empty()) result.DefaultConfig = result.Configs.size() > 1 ? result.Configs[1].Name : "Base";
  return result;
}

// A given configuration's Values are taken as its full list: an element missing from them is
// removed from the file. Groups whose condition names none of the given keys are left alone.
void WriteProjectFile(const std::string& fileName, const std::vector<TProjectFileConfig>& configs) {
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) Fail(fileName, "no such file");
  if (fs::file_size(fileName, ec) > kMaxFileSize) Fail(fileName, "too large");
  pugi::xml_document doc;
  // The default flags would drop white space between elements, comments, the declaration and
  // processing instructions. Keeping them, together with the raw format on saving, preserves the
  // layout inside the project element.
  const unsigned parseFlags = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration |
                              pugi::parse_comments | pugi::parse_doctype | pugi::parse_pi;
  pugi::xml_parse_result parsed = doc.load_file(fileName.c_str(), parseFlags);
  if (!parsed) Fail(fileName, std::string("not well-formed XML (") + parsed.description() + ")");
  pugi::xml_node project = doc.child("Project");
  if (!project) Fail(fileName, "no <Project> element");

  std::map<std::string, std::string> keyOfName;
  for (const TProjectFileConfig& c : configs) keyOfName[c.Name] = c.Key;
  // In a group for Cfg_1, elements such as Cfg_1, CfgParent or Base build the configuration tree.
  // The reader does not report them as values, so without this test they would be deleted as no
  // longer wanted.
  auto isDeclaration = [&](const std::string& name, const std::string& key) {
    if (name == key || name == "CfgParent") return true;
    for (const auto& [n, k] : keyOfName)
      if (k == name) return true;
    return false;
  };
  for (const TProjectFileConfig& config : configs) {
    std::vector<pugi::xml_node> groups;
    for (pugi::xml_node group : project.children("PropertyGroup"))
      if (ConfigKeyOf(group.attribute("Condition").value()) == config.Key) groups.push_back(group);
    // Holds the values still to be placed: each one found in the file is erased, and what remains
    // is new.
    std::map<std::string, std::string> wanted(config.Values.begin(), config.Values.end());
    // What the file has: updated where it is, removed when it is no longer there.
    for (pugi::xml_node group : groups) {
      for (pugi::xml_node p = group.first_child(); p;) {
        // Taken before p may be removed, as a removed node no longer leads to its sibling.
        pugi::xml_node next = p.next_sibling();
        std::string name = p.name();
        if (p.type() == pugi::node_element && !isDeclaration(name, config.Key)) {
          if (auto it = wanted.find(name); it != wanted.end()) {
            p.text().set(it->second.c_str());
            wanted.erase(it);
          } else {
            // The white space before the element goes with it, or a blank line would stay behind.
            pugi::xml_node before = p.previous_sibling();
            if (before.type() == pugi::node_pcdata) group.remove_child(before);
            group.remove_child(p);
          }
        }
        p = next;
      }
    }
    if (wanted.empty()) continue;
    pugi::xml_node group = groups.empty() ? pugi::xml_node() : groups.front();
    if (!group) {
      // A new group follows the last property group, or the project's last child when there is
      // none.
      pugi::xml_node last = project.last_child();
      for (pugi::xml_node g : project.children("PropertyGroup")) last = g;
      group = project.insert_child_after("PropertyGroup", last);
      group.append_attribute("Condition") = ("'$(" + config.Key + ")'!=''").c_str();
      project.insert_child_before(pugi::node_pcdata, group).set_value("\n    ");
      // This text is the indent of the closing tag; the new elements are put before it.
      group.append_child(pugi::node_pcdata).set_value("\n    ");
    }
    // New values go after the group's last element, indented as its elements are.
    for (const auto& [name, value] : config.Values) {
      if (!wanted.count(name)) continue;
      pugi::xml_node last = group.last_child();
      // A last text node is the closing tag's indent. Inserting before it turns "\n    " into "\n
      // <X>1</X>\n    ", so the closing tag keeps its own line.
      pugi::xml_node element = last.type() == pugi::node_pcdata ? group.insert_child_before(name.c_str(), last)
                                                                : group.append_child(name.c_str());
      element.text().set(value.c_str());
      group.insert_child_before(pugi::node_pcdata, element).set_value("\n        ");
    }
  }
  // The file is truncated only now, with every edit made in memory, so the failures above leave it
  // as it was.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  // No declaration is added, but one that was parsed is written back.
  doc.save(out, "    ", pugi::format_raw | pugi::format_no_declaration);
  // The parser keeps no text outside the root element, so the final line break is written by hand.
  out << "\n";
  // A failed open also ends here, since the stream stays in its failed state through the writes.
  if (!out.flush()) Fail(fileName, "cannot be written");
}
