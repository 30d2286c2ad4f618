// Keeps a library with no sources yet valid while its folder fills.
