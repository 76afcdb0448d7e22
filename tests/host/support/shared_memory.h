// The System V shared memory segments of the machine, as ipcs -m lists
// them (from /proc/sysvipc/shm), for the tests that require a run to leave
// none of its own, attached or allocated. Other programs' segments (other
// tests running at the same time) are told apart by the process that made
// them.
#ifndef MORVANE_TESTS_HOST_SUPPORT_SHARED_MEMORY_H
#define MORVANE_TESTS_HOST_SUPPORT_SHARED_MEMORY_H

#include <sys/types.h>

#include <fstream>
#include <string>
#include <vector>

namespace morvane::testing {

struct SharedSegment {
    int id = -1;
    pid_t creator = -1;
    pid_t lastUser = -1;
    int attached = 0;
};

// The segments that `creator` made and that still exist.
inline std::vector<SharedSegment> SegmentsMadeBy(pid_t creator) {
    std::vector<SharedSegment> segments;
    std::ifstream table("/proc/sysvipc/shm");
    std::string header;
    std::getline(table, header);
    long long key = 0;
    SharedSegment segment;
    unsigned perms = 0;
    unsigned long long size = 0;
    std::string rest;
    while (table >> key >> segment.id >> perms >> size >> segment.creator >> segment.lastUser >>
           segment.attached) {
        std::getline(table, rest);
        if (segment.creator == creator) {
            segments.push_back(segment);
        }
    }
    return segments;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_SHARED_MEMORY_H
