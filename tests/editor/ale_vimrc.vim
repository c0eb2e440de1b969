" The Vim the ALE test runs: no user set-up, ALE from Debian's vim-ale. The server itself
" is defined by the test, as docs/editors.md defines it, with the suite's schema.
set nocompatible
filetype plugin on
set runtimepath^=/usr/share/vim-ale
