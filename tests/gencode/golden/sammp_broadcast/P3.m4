include(corvane.m4x)dnl
dnl

processor_(cpu,P3,sammp_broadcast,
`<timestamp>')

semaphores_(
  Semaphore_Thread_l0,
  Semaphore_Thread_b0,
  main_s_o_2_empty,
  main_s_o_2_full)

alloc_(int,main_s_o,2)


thread_(link,l0,P3,P4)
  loadDnto_(P4,b0)
  loop_
  endloop_
  saveFrom_(P4,b0)
endthread_

thread_(bus,b0,P2,P1,P3)
  loadFrom_(P1,l0)
  Pre1_(main_s_o_2_empty)
  loop_
    Suc1_(main_s_o_2_empty)
    recv_(main_s_o,cpu,P1,P3)
    Pre0_(main_s_o_2_full)
    sync_(float,1,cpu,P2,P1)
  endloop_
  saveUpto_(P1,l0)
endthread_
main_
  spawn_thread_(l0)
  spawn_thread_(b0)
  show(main_s_o)
  loop_
    Suc0_(main_s_o_2_full)
    show(main_s_o)
    Pre1_(main_s_o_2_empty)
  endloop_
  show(main_s_o)
  wait_endthread_(Semaphore_Thread_l0)
  wait_endthread_(Semaphore_Thread_b0)
endmain_
endprocessor_
