// vtxdemo <folder> [today yyyy/mm/dd] [--pin-clock] [--size large]
//
// Builds the demo databases and the settings file in <folder> (see
// DemoBuilder.cpp for the accounts). Running it again on the same folder
// changes nothing. --pin-clock also writes engine.conf so the engine's "now"
// is today 09:00:00 for the folder's databases. --size large adds 200,000
// stock items and 2,000,000 debtor transactions (50,000 of them on SCA900).

#include "suite/demo/DemoBuilder.h"

#include <sys/stat.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: vtxdemo <folder> [today yyyy/mm/dd] [--pin-clock] [--size large]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The databases and the settings file hold passwords: the user's alone
    // (files 0600, folders 0700); files that exist keep their mode.
    ::umask(077);
    std::string folder, today;
    bool pinClock = false, large = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pin-clock")
            pinClock = true;
        else if (a == "--size" && i + 1 < argc && std::string(argv[i + 1]) == "large")
            large = true, ++i;
        else if (a == "-h" || a == "--help")
            return usage();
        else if (a.rfind("--", 0) == 0)
            return usage();
        else if (folder.empty())
            folder = a;
        else if (today.empty())
            today = a;
        else
            return usage();
    }
    if (folder.empty())
        return usage();

    suite::DemoOutcome o = suite::buildDemo(folder, today, pinClock);
    if (o.ok && large) {
        suite::DemoOutcome grown = suite::growDemo(folder);
        o.ok = grown.ok;
        o.error = grown.error;
        o.filled.insert(o.filled.end(), grown.filled.begin(), grown.filled.end());
    }
    if (!o.ok) {
        std::cerr << "vtxdemo: " << o.error << "\n";
        return 1;
    }
    std::cout << "Demo databases in " << o.folder << " (today " << o.today << ")\n";
    for (const auto& t : o.created)
        std::cout << "  created " << t << "\n";
    for (const auto& c : o.altered)
        std::cout << "  added column " << c << "\n";
    for (const auto& t : o.filled)
        std::cout << "  filled " << t << "\n";
    for (const auto& f : o.files)
        std::cout << "  wrote " << f << "\n";
    if (o.created.empty() && o.altered.empty() && o.filled.empty() && o.files.empty())
        std::cout << "  nothing to do: the demo is complete\n";
    std::cout << "Start the program in that folder and sign in as ACC001 with password GREEN01.\n";
    return 0;
}
