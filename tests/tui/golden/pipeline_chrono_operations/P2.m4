include(corvane.m4x)dnl
dnl

processor_(cpu,P2,pipeline,
`<timestamp>')

semaphores_(
  Semaphore_Thread_l0,
  _pipeline_f__2_y_7_empty,
  _pipeline_f__2_y_7_full,
  _pipeline_acc_total_11_empty,
  _pipeline_acc_total_11_full,
  _pipeline_Explode0_o5_3_empty,
  _pipeline_Explode0_o5_3_full,
  _pipeline_f__6_y_5_empty,
  _pipeline_f__6_y_5_full,
  _pipeline_Explode0_o1_1_empty,
  _pipeline_Explode0_o1_1_full,
  _pipeline_f__4_y_6_empty,
  _pipeline_f__4_y_6_full,
  _pipeline_Explode0_o3_2_empty,
  _pipeline_Explode0_o3_2_full,
  _pipeline_Explode0_o7_4_empty,
  _pipeline_Explode0_o7_4_full,
  _pipeline_f__0_y_8_empty,
  _pipeline_f__0_y_8_full)

alloc_(int,_pipeline_Implode0_o,8)
alloc_(int,_pipeline_Explode0_o1,1)
alloc_(int,_pipeline_Explode0_o3,1)
alloc_(int,_pipeline_Explode0_o5,1)
alloc_(int,_pipeline_Explode0_o7,1)
alloc_(int,_pipeline_f__6_y,1)
alloc_(int,_pipeline_f__4_y,1)
alloc_(int,_pipeline_f__2_y,1)
alloc_(int,_pipeline_f__0_y,1)
alloc_(int,_pipeline_g_P2_k,1)
alloc_(int,_pipeline_f__7_y,1)
alloc_(int,_pipeline_acc_total,1)
alloc_(int,_pipeline_h_buf,1)
alloc_(int,_pipeline_f__3_y,1)
alloc_(int,_pipeline_f__5_y,1)
alloc_(int,_pipeline_f__1_y,1)

alias_(_pipeline_h_o,_pipeline_h_buf,0,1)

Chrono_alloc_(0, 15)

thread_(link,l0,P2,P1)
  loadFrom_(P1)
  Pre1_(_pipeline_Explode0_o1_1_empty)
  Pre1_(_pipeline_Explode0_o3_2_empty)
  Pre1_(_pipeline_Explode0_o5_3_empty)
  Pre1_(_pipeline_Explode0_o7_4_empty)
  Pre1_(_pipeline_f__0_y_8_empty)
  Pre1_(_pipeline_f__2_y_7_empty)
  Pre1_(_pipeline_f__4_y_6_empty)
  Pre1_(_pipeline_f__6_y_5_empty)
  loop_
    Suc1_(_pipeline_Explode0_o1_1_empty)
    Chrono_start_(7, recv__33)
    recv_(_pipeline_Explode0_o1,cpu,P1,P2)
    Chrono_stop_(7)
    Pre0_(_pipeline_Explode0_o1_1_full)
    Suc1_(_pipeline_Explode0_o3_2_empty)
    Chrono_start_(8, recv__24)
    recv_(_pipeline_Explode0_o3,cpu,P1,P2)
    Chrono_stop_(8)
    Pre0_(_pipeline_Explode0_o3_2_full)
    Suc1_(_pipeline_Explode0_o5_3_empty)
    Chrono_start_(9, recv__29)
    recv_(_pipeline_Explode0_o5,cpu,P1,P2)
    Chrono_stop_(9)
    Pre0_(_pipeline_Explode0_o5_3_full)
    Suc1_(_pipeline_Explode0_o7_4_empty)
    Chrono_start_(10, recv__20)
    recv_(_pipeline_Explode0_o7,cpu,P1,P2)
    Chrono_stop_(10)
    Pre0_(_pipeline_Explode0_o7_4_full)
    Suc1_(_pipeline_f__0_y_8_empty)
    Chrono_start_(11, recv__18)
    recv_(_pipeline_f__0_y,cpu,P1,P2)
    Chrono_stop_(11)
    Pre0_(_pipeline_f__0_y_8_full)
    Suc1_(_pipeline_f__2_y_7_empty)
    Chrono_start_(12, recv__27)
    recv_(_pipeline_f__2_y,cpu,P1,P2)
    Chrono_stop_(12)
    Pre0_(_pipeline_f__2_y_7_full)
    Suc1_(_pipeline_f__4_y_6_empty)
    Chrono_start_(13, recv__22)
    recv_(_pipeline_f__4_y,cpu,P1,P2)
    Chrono_stop_(13)
    Pre0_(_pipeline_f__4_y_6_full)
    Suc1_(_pipeline_f__6_y_5_empty)
    Chrono_start_(14, recv__31)
    recv_(_pipeline_f__6_y,cpu,P1,P2)
    Chrono_stop_(14)
    Pre0_(_pipeline_f__6_y_5_full)
    Suc1_(_pipeline_acc_total_11_full)
    Chrono_start_(15, send__1)
    send_(_pipeline_acc_total,cpu,P2,P1)
    Chrono_stop_(15)
    Pre0_(_pipeline_acc_total_11_empty)
  endloop_
  saveUpto_(P1)
endthread_
main_
  Chrono_init_
  spawn_thread_(l0)
  operation_init_(`gain',_pipeline_g_P2_k)
  operation_init_(`history',_pipeline_acc_total,_pipeline_h_o)
  Pre0_(_pipeline_acc_total_11_empty)
  loop_
    Suc0_(_pipeline_Explode0_o1_1_full)
    Chrono_start_(0, scale_sample_8)
    operation_(`scale_sample',_pipeline_Explode0_o1,_pipeline_g_P2_k,_pipeline_f__1_y)
    Chrono_stop_(0)
    Pre1_(_pipeline_Explode0_o1_1_empty)
    Suc0_(_pipeline_Explode0_o3_2_full)
    Chrono_start_(1, scale_sample_12)
    operation_(`scale_sample',_pipeline_Explode0_o3,_pipeline_g_P2_k,_pipeline_f__3_y)
    Chrono_stop_(1)
    Pre1_(_pipeline_Explode0_o3_2_empty)
    Suc0_(_pipeline_Explode0_o5_3_full)
    Chrono_start_(2, scale_sample_4)
    operation_(`scale_sample',_pipeline_Explode0_o5,_pipeline_g_P2_k,_pipeline_f__5_y)
    Chrono_stop_(2)
    Pre1_(_pipeline_Explode0_o5_3_empty)
    Suc0_(_pipeline_Explode0_o7_4_full)
    Chrono_start_(3, scale_sample_14)
    operation_(`scale_sample',_pipeline_Explode0_o7,_pipeline_g_P2_k,_pipeline_f__7_y)
    Chrono_stop_(3)
    Pre1_(_pipeline_Explode0_o7_4_empty)
    Suc0_(_pipeline_f__0_y_8_full)
    Suc0_(_pipeline_f__2_y_7_full)
    Suc0_(_pipeline_f__4_y_6_full)
    Suc0_(_pipeline_f__6_y_5_full)
    Chrono_start_(4, Implode_19)
    operation_(`Implode',1,_pipeline_f__0_y,_pipeline_f__1_y,_pipeline_f__2_y,_pipeline_f__3_y,_pipeline_f__4_y,_pipeline_f__5_y,_pipeline_f__6_y,_pipeline_f__7_y,_pipeline_Implode0_o)
    Chrono_stop_(4)
    Pre1_(_pipeline_f__0_y_8_empty)
    Pre1_(_pipeline_f__2_y_7_empty)
    Pre1_(_pipeline_f__4_y_6_empty)
    Pre1_(_pipeline_f__6_y_5_empty)
    Suc0_(_pipeline_acc_total_11_empty)
    Chrono_start_(5, accumulate_23)
    operation_(`accumulate',_pipeline_Implode0_o,_pipeline_h_o,_pipeline_acc_total)
    Chrono_stop_(5)
    Pre1_(_pipeline_acc_total_11_full)
    Chrono_start_(6, history_6)
    operation_(`history',_pipeline_acc_total,_pipeline_h_o,_pipeline_h_buf)
    Chrono_stop_(6)
  endloop_
  operation_end_(`history',_pipeline_acc_total,_pipeline_h_o)
  wait_endthread_(Semaphore_Thread_l0)
  Chrono_end_
endmain_
endprocessor_
