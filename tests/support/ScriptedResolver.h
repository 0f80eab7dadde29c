#pragma once
// A name resolver the network tests script, linked only into the test
// programs that need it (not into nimbrel-test-support): it takes the place
// of the C library's getaddrinfo for the whole program, libmosquitto
// included, and answers two kinds of names itself; every other name goes to
// the C library.
//
//   *.hang.nimbrel-test   the look-up never returns, as behind a resolver
//                         that does not answer, until ReleaseHangingLookups()
//                         (or a minute at most)
//   *.nx.nimbrel-test     no such name (EAI_NONAME), at once
namespace nimbrel::testing {

inline constexpr const char* kHangingName = "broker.hang.nimbrel-test";
inline constexpr const char* kUnknownName = "broker.nx.nimbrel-test";

// Ends every hanging look-up with a failure (EAI_AGAIN), now and from now on.
void ReleaseHangingLookups();
// How many look-ups are hanging now.
int HangingLookups();

} // namespace nimbrel::testing
