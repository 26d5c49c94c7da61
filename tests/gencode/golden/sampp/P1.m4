include(corvane.m4x)dnl
dnl

processor_(cpu,P1,sampp,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0,
  main_s_o_3_empty,
  main_s_o_3_full)

alloc_(int,main_s_o,4)


thread_(link,g0,P2,P1)
  loadDnto_(P2,)
  loop_
    Suc1_(main_s_o_3_full)
    send_(main_s_o,cpu,P1,P2)
    Pre0_(main_s_o_3_empty)
  endloop_
  saveFrom_(P2,)
endthread_
main_
  spawn_thread_(g0)
  sense(main_s_o)
  Pre0_(main_s_o_3_empty)
  loop_
    Suc0_(main_s_o_3_empty)
    sense(main_s_o)
    Pre1_(main_s_o_3_full)
  endloop_
  sense(main_s_o)
  wait_endthread_(Semaphore_Thread_g0)
endmain_
endprocessor_
