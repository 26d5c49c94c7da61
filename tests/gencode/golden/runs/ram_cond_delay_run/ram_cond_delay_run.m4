include(corvane.m4m)dnl
dnl
architecture_(ram_cond_delay_run,`<timestamp>')

processor_(dsp,accel,shm,s0)
processor_(cpu,host,shm,s0)


connect_(shm,M,accel,s0,host,s0)


endarchitecture_