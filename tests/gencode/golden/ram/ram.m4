include(corvane.m4m)dnl
dnl
architecture_(ram,`<timestamp>')

processor_(cpu,P2,shm,s0,link,l0)
processor_(cpu,P1,link,l0,shm,s0)
processor_(cpu,P3,shm,s0)


connect_(link,L,P1,l0,P2,l0)
connect_(shm,M,P2,s0,P1,s0,P3,s0)


endarchitecture_