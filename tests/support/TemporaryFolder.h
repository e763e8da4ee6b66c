#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

/** A fresh folder under the system's temporary directory, named "pulsewright-<tag>-XXXXXX" and removed with
    everything in it afterwards. `path` stays empty when no folder could be made; tests check that first. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const std::string& tag)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("pulsewright-" + tag + "-XXXXXX")).string();

        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;

        if (!path.empty())
        {
            // A test may leave a folder it made unreadable or foreign; take it back before removing.
            std::filesystem::permissions (path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                          ignored);
            std::filesystem::remove_all (path, ignored);
        }
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    std::filesystem::path path;
};
