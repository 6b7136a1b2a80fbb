// updatetool: makes signing keys, signs installation files and builds complete update server trees,
// so that the updater can be tested against real signed files.

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/updatetool/update_signing.h"
#include "tools/updatetool/update_tree.h"

namespace {

using namespace qvupdatetool;

constexpr const char* kUsage =
    "usage:\n"
    "  updatetool genkey <key file>\n"
    "      write a new private key file and print the public key text\n"
    "  updatetool pubkey <key file>\n"
    "      print the public key text of a key file\n"
    "  updatetool sign <key file> <file> <signed file>\n"
    "      append the signature (and any newlines the key needs) to a file\n"
    "  updatetool tree <key file> <source folder> <server folder> [options]\n"
    "      build a complete, compressed server tree for a folder of files\n"
    "      --program-code <code>    the manifest's program code (default Tavrel)\n"
    "      --patch-url <url>        the installation file's patch URL\n"
    "      --patch-folder <folder>  where the manifest, change log and downloads go\n"
    "      --change-log <file>      the change log text\n";

// Returns 2, so a usage error differs from main's 1 for an exception and 0 for success.
int Usage() {
    std::cerr << kUsage;
    return 2;
}

void WritePrivateFile(const std::filesystem::path& path, const std::string& text) {
    // The private key is a secret: only its owner may read it.
    const mode_t old = umask(077);
    try {
        WriteFile(path, text);
    } catch (...) {
        // The mask is restored before the error is rethrown, so a failed write leaves the process
        // mask as it was.
        umask(old);
        throw;
    }
    umask(old);
    // The permissions are also set explicitly, because a file that already existed keeps its old
    // mode after the write.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "genkey") {
        const SigningKey key = GenerateKey();
        // genkey writes only the private key file; the public key text goes to standard output.
        WritePrivateFile(args[1], KeyFileText(key));
        std::cout << PublicKeyText(key) << '\n';
        return 0;
    }
    if (args.size() == 2 && args[0] == "pubkey") {
        std::cout << PublicKeyText(ParseKeyFile(ReadFile(args[1]))) << '\n';
        return 0;
    }
    if (args.size() == 4 && args[0] == "sign") {
        const SigningKey key = ParseKeyFile(ReadFile(args[1]));
        // The output is the input content, plus any newlines SignContent added, followed by the
        // signature.
        WriteFile(args[3], SignContent(key, ReadFile(args[2])));
        return 0;
    }
    if (args.size() >= 4 && args[0] == "tree") {
        TreeOptions options;
        // Options come in name and value pairs after the four fixed arguments; for example, "tree
        // k src dst --patch-url U" gives i = 4 and the value args[5].
        for (std::size_t i = 4; i < args.size(); i += 2) {
            // A trailing option name with no value is a usage error.
            if (i + 1 >= args.size()) {
                return Usage();
            }
            const std::string& value = args[i + 1];
            if (args[i] == "--program-code") {
                options.programCode = value;
            } else if (args[i] == "--patch-url") {
                options.patchUrl = value;
            } else if (args[i] == "--patch-folder") {
                options.patchFolder = value;
            } else if (args[i] == "--change-log") {
                // --change-log takes a file path, and the file's contents, not the path, go into
                // the options.
                options.changeLog = ReadFile(value);
            } else {
                return Usage();
            }
        }
        // Any option not given keeps its TreeOptions default.
        BuildTree(ParseKeyFile(ReadFile(args[1])), args[2], args[3], options);
        return 0;
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The arguments exclude the program name. A std::exception thrown by any step is reported
        // and the program exits with 1.
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "updatetool: " << error.what() << '\n';
        return 1;
    }
}
