// Link efficiency in frame-clock mode (filled in with the virtual station).
