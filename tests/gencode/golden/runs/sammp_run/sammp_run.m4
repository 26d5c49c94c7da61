include(corvane.m4m)dnl
dnl
architecture_(sammp_run,`<timestamp>')

processor_(west,P2,bus,b0)
processor_(host,P1,bus,b0)
processor_(east,P3,bus,b0)


connect_(bus,B,P2,b0,P1,b0,P3,b0)


endarchitecture_