include(corvane.m4m)dnl
dnl
architecture_(pipeline,`<timestamp>')

processor_(cpu,P2,link,l0)
processor_(cpu,P1,link,l0)


connect_(link,L,P2,l0,P1,l0)


endarchitecture_