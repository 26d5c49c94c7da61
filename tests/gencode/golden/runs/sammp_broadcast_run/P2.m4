include(corvane.m4x)dnl
dnl

processor_(cpu,P2,sammp_broadcast_run,
`<timestamp>')

semaphores_(
  Semaphore_Thread_b0,
  _spread_s_o_1_empty,
  _spread_s_o_1_full)

alloc_(int,_spread_s_o,2)


thread_(bus,b0,P2,P1,P3)
  loadFrom_(P1)
  Pre1_(_spread_s_o_1_empty)
  loop_
    Suc1_(_spread_s_o_1_empty)
    recv_(_spread_s_o,cpu,P1,P2)
    Pre0_(_spread_s_o_1_full)
  endloop_
  saveUpto_(P1)
endthread_
main_
  spawn_thread_(b0)
  show(_spread_s_o)
  loop_
    Suc0_(_spread_s_o_1_full)
    show(_spread_s_o)
    Pre1_(_spread_s_o_1_empty)
  endloop_
  show(_spread_s_o)
  wait_endthread_(Semaphore_Thread_b0)
endmain_
endprocessor_
