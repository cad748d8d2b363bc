#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A HOME of the process's own in the temporary folder, removed again when this goes, so that no
// test, fuzz run or benchmark touches a real user's documents or settings (every processor
// writes its "Default" preset under the user's documents). Make it before the framework or a
// processor first asks where HOME is, and let it outlive them.
class TemporaryHome
{
public:
    // `name` starts the folder's name; a random suffix follows.
    explicit TemporaryHome (const std::string& name)
    {
        // mkdtemp, not a "next free name": test processes start in parallel.
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (1);
        }
        directory = pattern;
        setenv ("HOME", pattern.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (directory, ignored);
    }

    const std::filesystem::path& getDirectory() const noexcept { return directory; }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::filesystem::path directory;
};
