// Checks the include lines of a source tree against the table of layers (layers.txt).
//
//   include-layers TABLE SOURCE-ROOT
//
// Prints one line per violation, "PATH:LINE: error: ...", naming the file, the include and the
// rule it breaks, and exits with 1 when there is any; 2 when the table or the tree cannot be
// read. An include is resolved against the source root first, then against the including
// file's folder; one that names no file of the tree (generated headers, system headers written
// with quotes) is not checked.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer
{
    std::string name;
    std::vector<std::string> folders;
};

struct Forbidden
{
    std::string from;
    std::string to;
    std::string reason;
};

struct Table
{
    std::vector<Layer> layers;
    std::vector<Forbidden> forbidden;
    // Each named folder and the index of its layer.
    std::map<std::string, std::size_t> layerOfFolder;
};

struct TableError
{
    std::string message;
};

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

Table readTable(const fs::path &path)
{
    std::ifstream in(path);
    if (!in)
        throw TableError {"cannot read " + path.string()};
    Table table;
    int lineNumber = 0;
    const auto fail = [&](const std::string &why) {
        throw TableError {path.string() + ":" + std::to_string(lineNumber) + ": " + why};
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            fail("a line is \"layer NAME: FOLDER...\" or \"forbid FOLDER -> FOLDER: WHY\"");
        const std::string head = trimmed(line.substr(0, colon));
        const std::string tail = trimmed(line.substr(colon + 1));
        if (head.rfind("layer ", 0) == 0) {
            Layer layer {trimmed(head.substr(6)), words(tail)};
            if (layer.name.empty() || layer.folders.empty())
                fail("a layer needs a name and at least one folder");
            for (const std::string &folder : layer.folders) {
                if (!table.layerOfFolder.emplace(folder, table.layers.size()).second)
                    fail("folder " + folder + " is named twice");
            }
            table.layers.push_back(std::move(layer));
        } else if (head.rfind("forbid ", 0) == 0) {
            const std::vector<std::string> parts = words(head.substr(7));
            if (parts.size() != 3 || parts[1] != "->" || tail.empty())
                fail("a forbidden direction is \"forbid FOLDER -> FOLDER: WHY\"");
            table.forbidden.push_back({parts[0], parts[2], tail});
        } else {
            fail("unknown line; a line starts with \"layer\" or \"forbid\"");
        }
    }
    if (table.layers.empty())
        throw TableError {path.string() + ": no layer"};
    return table;
}

// Whether `path` (relative, "/"-separated) is `folder` or lies below it.
bool isWithin(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
        && path[folder.size()] == '/';
}

// Whether a forbidden direction's `area` covers `path`, whose nearest named folder is `folder`:
// the area's files and its subfolders, except a subfolder the table names itself, which is an
// area of its own (the interface-layer views below a service folder, for instance).
bool isInArea(const std::string &path, const std::string &folder, const std::string &area)
{
    return isWithin(path, area) && !isWithin(folder, area);
}

// The nearest named folder that holds the file, or nothing.
std::optional<std::string> folderOf(const Table &table, const std::string &file)
{
    std::optional<std::string> best;
    for (const auto &[folder, layer] : table.layerOfFolder) {
        if (isWithin(file, folder) && (!best || folder.size() > best->size()))
            best = folder;
    }
    return best;
}

std::string layerList(const Table &table, std::size_t upTo)
{
    std::string text;
    for (std::size_t i = 0; i < upTo; ++i)
        text += (i ? ", " : "") + table.layers[i].name;
    return text.empty() ? "nothing below it" : text;
}

struct Checker
{
    const Table &table;
    fs::path root;
    int violations = 0;
    int checkedIncludes = 0;

    void report(const std::string &file, int line, const std::string &message)
    {
        ++violations;
        std::cout << file << ':' << line << ": error: " << message << '\n';
    }

    // The include's path relative to the root, or nothing when it names no file of the tree.
    std::optional<std::string> resolve(const fs::path &includingFolder, const std::string &name)
    {
        for (const fs::path &candidate : {root / name, includingFolder / name}) {
            std::error_code error;
            if (fs::is_regular_file(candidate, error)) {
                const fs::path relative = fs::relative(fs::weakly_canonical(candidate), root);
                const std::string text = relative.generic_string();
                if (text.rfind("..", 0) != 0)
                    return text;
            }
        }
        return std::nullopt;
    }

    void checkFile(const fs::path &path)
    {
        const std::string file = fs::relative(path, root).generic_string();
        const std::optional<std::string> folder = folderOf(table, file);
        if (!folder) {
            report(file, 1, "the file's folder is in no layer; place it in the layer table");
            return;
        }
        const std::size_t layer = table.layerOfFolder.at(*folder);
        static const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
        std::ifstream in(path);
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            std::smatch match;
            if (!std::regex_search(line, match, includeLine))
                continue;
            const std::string name = match[1];
            const std::optional<std::string> target = resolve(path.parent_path(), name);
            if (!target)
                continue;
            ++checkedIncludes;
            const std::optional<std::string> targetFolder = folderOf(table, *target);
            if (!targetFolder)
                continue; // reported where that file itself is checked
            const std::size_t targetLayer = table.layerOfFolder.at(*targetFolder);
            const std::string include = "includes \"" + name + "\" (" + *targetFolder + ", layer "
                + table.layers[targetLayer].name + "): ";
            if (targetLayer > layer) {
                report(file, lineNumber,
                       include + "points up: layer " + table.layers[layer].name + " (" + *folder
                           + ") may include only its own layer and " + layerList(table, layer));
                continue;
            }
            for (const Forbidden &rule : table.forbidden) {
                if (isInArea(file, *folder, rule.from) && isInArea(*target, *targetFolder, rule.to))
                    report(file, lineNumber,
                           include + rule.from + " must not include " + rule.to + " (" + rule.reason
                               + ")");
            }
        }
    }
};

bool isSource(const fs::path &path)
{
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".c";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: include-layers TABLE SOURCE-ROOT\n";
        return 2;
    }
    try {
        const Table table = readTable(argv[1]);
        const fs::path root = fs::weakly_canonical(argv[2]);
        if (!fs::is_directory(root)) {
            std::cerr << root.string() << " is not a folder\n";
            return 2;
        }
        std::vector<fs::path> files;
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && isSource(entry.path()))
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        Checker checker {table, root};
        for (const fs::path &file : files)
            checker.checkFile(file);
        std::cout << files.size() << " files, " << checker.checkedIncludes << " includes checked, "
                  << checker.violations << " violations\n";
        return checker.violations ? 1 : 0;
    } catch (const TableError &error) {
        std::cerr << error.message << '\n';
        return 2;
    } catch (const fs::filesystem_error &error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
}
