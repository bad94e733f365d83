#pragma once
// A fresh folder under the system's temp folder, removed with its contents.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vtx-test-XXXXXX").string();
        if (char* p = mkdtemp(tmpl.data()))
            path_ = p;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The connection string the program builds for an embedded database, with
// the item that lets the engine make the file: tests start on fresh folders.
inline std::string embeddedConnString(const std::string& folder, const std::string& catalog)
{
    return "Provider=SQLOLEDB.1;User ID=sa;Password=secret;Initial Catalog=" + catalog +
           ";Data Source=embedded:" + folder +
           ";Connect Timeout=15;Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;"
           "Create If Missing=True;";
}

} // namespace testsupport
