// Nothing of its own: the targets built from this file make the precompiled
// header that every test binary of a clang tree reuses (CMakeLists.txt).
