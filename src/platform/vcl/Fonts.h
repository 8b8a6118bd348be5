#pragma once
// Font faces the window is designed with that a Linux desktop seldom has.
//
// Threads: the window's thread only, before the window is built.

// Makes each such face fall back to the closest free faces, in order of
// preference, while the face itself still comes first wherever it is
// installed. Safe to call more than once.
void UseFreeStandInsForMissingFaces();
