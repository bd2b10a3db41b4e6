// The built-in set, the active set and the language file.
#include "resource.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

namespace Lib_Resource {
namespace Embedded {
// One embedded file, as raw bytes with an explicit size. Its path carries no "res/" prefix:
// ParseBuiltIn adds that for messages only, and ReadEmbedded compares the path as it stands.
struct File {
  const char* path;
  const unsigned char* data;
  std::size_t size;
};
extern const File kFiles[];
extern const std::size_t kFileCount;
}  // namespace Embedded

namespace {

constexpr std::uintmax_t kMaxLanguageFileSize = 16u * 1024u * 1024u;

// Guards g_active only. The built-in set is published through g_parseBegun and g_parse instead.
std::mutex g_mutex;
std::shared_ptr<const ResourceSet> g_active;  // null: the built-in set alone

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Matches the whole path exactly, including case, and leaves `out` untouched when no file has that
// path.
bool ReadEmbedded(const std::string& path, std::vector<unsigned char>& out, void*) {
  for (std::size_t i = 0; i < Embedded::kFileCount; ++i) {
    if (path == Embedded::kFiles[i].path) {
      out.assign(Embedded::kFiles[i].data, Embedded::kFiles[i].data + Embedded::kFiles[i].size);
      return true;
    }
  }
  return false;
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& out, std::string& error) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot read " + path.string();
    return false;
  }
  // Checked before the buffer is allocated. A file of exactly 16 MiB (16777216 bytes) passes; one
  // byte more is refused.
  if (size > kMaxLanguageFileSize) {
    error = path.string() + " is too large";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return false;
  }
  out.resize(static_cast<size_t>(size));
  // An empty file skips the read and succeeds with empty `out`. A file that shrank after its size
  // was taken fails here, because read() reports a short count as failure.
  if (size && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) {
    error = "cannot read " + path.string();
    return false;
  }
  return true;
}

// `ctx` is the folder path that LoadLanguageFile keeps on its stack for the length of the parse.
// Files named by BITMAP statements thus meet the same size limit, and only success or failure goes
// back to the parser.
bool ReadBesideLanguageFile(const std::string& path, std::vector<unsigned char>& out, void* ctx) {
  auto* folder = static_cast<const std::filesystem::path*>(ctx);
  std::string error;
  return ReadWholeFile(*folder / path, out, error);
}

std::shared_ptr<const ResourceSet> ParseBuiltIn() {
  auto set = std::make_shared<ResourceSet>();
  set->name = L"built-in";
  std::vector<const Embedded::File*> sources;
  for (std::size_t i = 0; i < Embedded::kFileCount; ++i) {
    if (EndsWith(Embedded::kFiles[i].path, ".rc")) sources.push_back(&Embedded::kFiles[i]);
  }
  // Every file adds to the same set, so sorting by path makes the parse order independent of the
  // order in kFiles.
  std::sort(sources.begin(), sources.end(),
            [](auto* a, auto* b) { return std::string(a->path) < std::string(b->path); });
  for (auto* f : sources) {
    CString error;
    std::string_view text(reinterpret_cast<const char*>(f->data), f->size);
    if (!ParseResourceText(text, std::string("res/") + f->path, *set, error, &ReadEmbedded, nullptr)) {
      // The tests parse every file of res/; this only guards a broken build.
      std::fprintf(stderr, "HMIZEB: resource error: %s\n", error.ToUtf8().c_str());
    }
  }
  return set;
}

// The parse of the built-in set, begun by its first use (in that thread) or
// by StartParsing (on a thread of its own).
std::once_flag g_parseBegun;
// Keeping the future here matters: the last owner of a std::async state blocks until its thread
// ends, so dropping it would make StartParsing wait for the whole parse.
std::shared_future<std::shared_ptr<const ResourceSet>> g_parse;

// Only the first caller's `how` counts; later calls get the same future. call_once also makes the
// assignment to g_parse visible to every thread that returns from it.
const std::shared_future<std::shared_ptr<const ResourceSet>>& Parse(std::launch how) {
  std::call_once(g_parseBegun, [how] { g_parse = std::async(how, ParseBuiltIn).share(); });
  return g_parse;
}

// Tries the active set, then the built-in one. With no language set active both entries are the
// same set, and a missing id is merely looked up twice. BuiltIn() is called even when the active
// set has the item, so the first lookup may wait for the parse.
template <class T, class Get>
std::shared_ptr<const T> FindShared(Get get) {
  std::shared_ptr<const ResourceSet> sets[2] = {Active(), BuiltIn()};
  for (auto& s : sets) {
    // The aliasing constructor points at the item but shares ownership of the whole set, so the
    // item outlives a later SetActive.
    if (const T* item = get(*s)) return std::shared_ptr<const T>(s, item);
  }
  return nullptr;
}

bool LookupForCString(UINT id, std::wstring& out) { return LookupString(id, out); }

}  // namespace

// If nothing has begun the parse, get() runs it in this thread; after StartParsing it waits for
// that thread instead.
std::shared_ptr<const ResourceSet> BuiltIn() {
  static const std::shared_ptr<const ResourceSet> set = Parse(std::launch::deferred).get();
  return set;
}

void StartParsing() { Parse(std::launch::async); }

// The lock is released before BuiltIn() is called, so a long first parse does not hold up
// SetActive in another thread.
std::shared_ptr<const ResourceSet> Active() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_active) return g_active;
  }
  return BuiltIn();
}

// Callers that already took a copy from Active() keep the previous set alive until they release
// it.
void SetActive(std::shared_ptr<const ResourceSet> set) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_active = std::move(set);
}

// An id that the active set holds with empty text counts as found and does not fall back. On a
// miss `out` is cleared, which GetString relies on when it ignores the result.
bool LookupString(UINT id, std::wstring& out) {
  std::shared_ptr<const ResourceSet> sets[2] = {Active(), BuiltIn()};
  for (auto& s : sets) {
    if (const CString* text = s->String(id)) {
      out = text->Str();
      return true;
    }
  }
  out.clear();
  return false;
}

CString GetString(UINT id) {
  std::wstring s;
  LookupString(id, s);
  return CString(std::move(s));
}

std::shared_ptr<const DialogTemplate> FindDialog(UINT id) {
  return FindShared<DialogTemplate>([id](const ResourceSet& s) { return s.Dialog(id); });
}
std::shared_ptr<const Menu> FindMenu(UINT id) {
  return FindShared<Menu>([id](const ResourceSet& s) { return s.FindMenu(id); });
}
std::shared_ptr<const Toolbar> FindToolbar(UINT id) {
  return FindShared<Toolbar>([id](const ResourceSet& s) { return s.FindToolbar(id); });
}
std::shared_ptr<const AcceleratorTable> FindAccelerators(UINT id) {
  return FindShared<AcceleratorTable>([id](const ResourceSet& s) { return s.FindAccelerators(id); });
}
std::shared_ptr<const Bitmap> FindBitmap(UINT id) {
  return FindShared<Bitmap>([id](const ResourceSet& s) { return s.FindBitmap(id); });
}

void Install() {
  static std::once_flag once;
  std::call_once(once, [] { Lib_Text::SetStringLookup(&LookupForCString); });
}

// Builds a new set and returns it without touching the active one. A failed parse drops the partly
// filled set.
std::shared_ptr<const ResourceSet> LoadLanguageFile(const std::string& path, CString& error) {
  std::vector<unsigned char> bytes;
  std::string err;
  std::filesystem::path p(path);
  if (!ReadWholeFile(p, bytes, err)) {
    error = CString(err);
    return nullptr;
  }
  auto set = std::make_shared<ResourceSet>();
  set->name = CString(p.filename().string());
  // Must stay alive until the parse ends, as the reader gets its address. For a bare file name it
  // is empty, and "a.bmp" then resolves against the current directory.
  std::filesystem::path folder = p.parent_path();
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Resource text has no zero bytes, while a real compiled DLL does, so such a file is turned away
  // before parsing.
  if (text.find('\0') != std::string_view::npos) {
    error = CString(p.filename().string() + " is not a resource text file");
    return nullptr;
  }
  if (!ParseResourceText(text, p.filename().string(), *set, error, &ReadBesideLanguageFile, &folder)) {
    return nullptr;
  }
  return set;
}

// On failure the set active before the call stays active.
bool LoadLanguageLibrary(const std::string& folder, CString& error) {
  auto set = LoadLanguageFile((std::filesystem::path(folder) / kLanguageFileName).string(), error);
  if (!set) return false;
  SetActive(std::move(set));
  return true;
}

std::vector<std::string> FindLanguageFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // In lower case because it is compared with the lowered name: "ENLangV3.dll" becomes
  // "enlangv3.dll" and matches, while the list receives the original spelling.
  const std::string suffix = "langv3.dll";
  // The error_code overloads do not throw for a missing or unreadable folder; the loop simply
  // ends, leaving the names found so far.
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (EndsWith(lower, suffix.c_str())) names.push_back(name);
  }
  // Directory order is unspecified, so sorting gives a stable list. The comparison is by character
  // code: capitals come before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
// Any program that links this file gets LoadString served without asking.
[[maybe_unused]] const bool g_installed = (Install(), true);
}  // namespace

}  // namespace Lib_Resource
