// A library that the fake phidget22 library needs, as the vendor's needs its
// USB library: the tests plant it in a working directory, where the loader
// must never be sent to look for it.
extern "C" int nimbrel_fakeusb_version() { return 1; }
